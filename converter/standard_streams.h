// Standard input and standard output as the two ends of a conversion: "-"
// as the input name reads the audio from standard input through the
// module's callback input, and the WAV goes to standard output through its
// callback output (dmconvert -c).
#pragma once

#include <cstdint>
#include <string>

#include "vx_player.h"
#include "wav_writer.h"

namespace converter {

inline constexpr const char* kStandardInputName = "-";
inline constexpr const char* kStandardOutputName = "-";

bool IsStandardInput(const std::string& name);
// Whether standard input is a file, which a module may seek in (and read
// again from the start when the module before refused it).
bool StandardInputCanSeek();

// Routes the player's input to standard input (callback input, which can
// seek only when standard input is a file). Set before the module loads.
void ReadFromStandardInput(player::TVxPlayer& player);

// The player's output as a WAV on standard output: the header with the
// format of the first block, the blocks as they come. When standard output
// is a file from its start, Finish patches the sizes as in a WAV file
// written to disk; otherwise (a pipe, a terminal) the header keeps the
// streaming sizes. Set before the module loads; outlives the playback.
class StandardOutputWav {
public:
    explicit StandardOutputWav(player::TVxPlayer& player);

    // The stream's length in milliseconds (-1: not known), for the room the
    // header keeps when the sizes may pass 4 GiB.
    void SetExpectedLength(std::int32_t durationMs) { durationMs_ = durationMs; }
    // Writes out what is buffered; false (with Problem()) when a write
    // failed or no block ever came.
    bool Finish();

    std::uint64_t dataBytes() const { return writer_.dataBytes(); }
    double Seconds() const;
    const std::string& Problem() const { return problem_; }

private:
    bool Write(const void* data, std::int32_t bits, std::int32_t channels, std::int32_t rate, std::int32_t size);

    outdrv::WavWriter writer_;
    outdrv::WavFormat format_{};
    bool opened_ = false;
    std::int32_t durationMs_ = -1;
    std::string problem_;
};

}  // namespace converter
