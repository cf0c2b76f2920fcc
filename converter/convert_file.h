// One file's conversion: a module instance opens the input (the first of the
// given modules that reads it), writes the WAV under a temporary name and
// the result is renamed over the output name only when it is worth keeping.
// Never throws: the outcome says what happened, in words for a message
// ("FILE: cause") and as the exception a batch that stops raises.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vx_player.h"

namespace converter {

class SpareWorkers;

// A failure the converter finds itself (the module's refusals arrive as
// player::TVxaException); what() names the file.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ConversionHooks {
    // Lets the program handle its pending window messages between polls.
    std::function<void()> processMessages;
    // Position and duration (milliseconds; -1 when unknown) while the file converts.
    std::function<void(std::int32_t positionMs, std::int32_t durationMs)> progress;
    // Waits until a conversion may use the module file; the answer holds
    // that turn until the module is unloaded (module_instances.h).
    std::function<std::unique_lock<std::mutex>(const std::string& module)> moduleTurn;
    // The batch's idle workers, which a long file takes to decode segments
    // of itself at once (segmented_conversion.h); none: every file in one piece.
    SpareWorkers* workers = nullptr;
};

struct FileOutcome {
    enum class Status {
        Converted,  // the whole stream is in the output file
        Partial,    // the stream failed after its start; what was decoded is in the output file
        Failed,     // no output file was written (an older one is untouched)
    };
    Status status = Status::Failed;
    std::string cause;         // why not Converted
    std::exception_ptr error;  // the same as an exception: the player's for a module's error code

    bool Converted() const { return status == Status::Converted; }
};

class TemporaryOutput;

// The settings a file conversion runs with (file input and output, device
// -1, 8 buffers of 8196 bytes, priority 1), written while no module is loaded.
void PrepareFileConversion(player::TVxPlayer& player);

// Converts input into the WAV file output; input "-" is standard input,
// output "-" standard output (standard_streams.h). modules are module files in the
// order to try them: the next is tried only when one refuses the input with
// errInput while opening it. The player is prepared (PrepareFileConversion);
// each module is loaded afresh and unloaded at the end.
FileOutcome ConvertFile(player::TVxPlayer& player, const std::vector<std::string>& modules, const std::string& input,
                        const std::string& output, const ConversionHooks& hooks = {});

// The pieces of ConvertFile that a program following a playback its own way
// (dmplay -o) uses, so that both say the same about the same fault.
//
// Loads the first of modules that opens input and initialises its stream;
// the module stays loaded. Nothing when one did; otherwise the Failed
// outcome, with no module loaded. turn (when given) is taken for each module
// tried and holds the one that stays loaded.
std::optional<FileOutcome> OpenWithFirstReader(player::TVxPlayer& player, const std::vector<std::string>& modules,
                                               const std::string& input, const ConversionHooks& hooks = {},
                                               std::unique_lock<std::mutex>* turn = nullptr);
// Plays the open stream to its end, running the hooks meanwhile; the
// module's error code, 0 when the playback reached its end, -1 when it ended
// otherwise.
std::int32_t PlayToEnd(player::TVxPlayer& player, const ConversionHooks& hooks);
// Settles a playback into output that has ended: code is the module's error
// code (0 when the playback reached its end, -1 when it ended otherwise),
// durationMs the stream's length (-1 when unknown). A whole stream is
// renamed to its final name; a stream whose input failed after data reached
// a well-formed file is kept as Partial; anything else is discarded.
FileOutcome FinishFileOutput(std::int32_t code, std::int32_t durationMs, const std::string& input,
                             TemporaryOutput& output);

}  // namespace converter
