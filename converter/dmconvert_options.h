// The command line of dmconvert.
#pragma once

#include <string>
#include <vector>

namespace converter {

struct DmconvertOptions {
    std::vector<std::string> files;
    std::string outputFolder;  // empty: each WAV beside its input
    unsigned jobs = 0;         // 0: one per processor this program may use
    bool keepGoing = false;
    bool quiet = false;
    bool toStandardOutput = false;  // -c: the one FILE's WAV goes to standard output
};

extern const char* const kDmconvertSynopsis;  // the first line of the usage
extern const char* const kDmconvertUsage;

// Parses argv; answers the exit status to end with at once (0 after --help,
// 2 for a wrong argument or no file, with one line on standard error), or -1
// to go on.
int ParseDmconvertArguments(int argc, char** argv, DmconvertOptions& options);

}  // namespace converter
