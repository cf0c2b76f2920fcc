// The command line of dmplay: files to play and how to play them.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dmplay {

struct PlayOptions {
    std::vector<std::string> files;
    std::vector<std::string> moduleFolders;  // --modules, searched after the program's folder
    int device = -1;                         // the default device
    std::string outputWav;                   // -o: play into this WAV file instead
    std::int32_t startMs = 0;
    std::int32_t endMs = 0;                  // 0: to the end
    std::optional<int> volumePercent;        // -v: otherwise the device keeps its level
    bool quiet = false;
    bool info = false;
    bool listDevices = false;
    bool help = false;
    bool version = false;
};

// A command line dmplay cannot act on; the text is the line that says why
// ("dmplay: unknown option -x"), or the usage line when no file is given.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

PlayOptions ParseOptions(int argc, const char* const* argv);

extern const char* const kSynopsis;  // the first line of the usage
extern const char* const kUsage;

}  // namespace dmplay
