// Plays one file after another through one TVxPlayer: picks the module,
// opens the file, plays it to the sound device or a WAV file while it draws
// the status line and serves the keys, and says how the file ended. A WAV
// file is written as dmconvert writes it (convert_file.h): under a temporary
// name, renamed when the playback succeeded, with the same words for each
// failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display.h"
#include "keys.h"
#include "module_catalog.h"
#include "options.h"
#include "temporary_output.h"
#include "terminal.h"
#include "vx_player.h"

namespace dmplay {

enum class FileOutcome {
    Done,    // played to its end, or skipped with 'n'
    Failed,  // the display has the message
    Quit,    // 'q': play nothing more
};

class FilePlayer {
public:
    // folders: where the catalog's modules were looked for. keyboard: null
    // when keys are not read.
    FilePlayer(const player::ModuleCatalog& catalog, const std::vector<std::string>& folders,
               const PlayOptions& options, Display& display, RawKeyboard* keyboard);

    FileOutcome Play(const std::string& file);
    // Prints what --info shows and plays nothing.
    FileOutcome Info(const std::string& file);

private:
    // Loads the first module that takes the file and opens it ready to play;
    // answers the module's name. Throws FileFailure.
    std::string OpenReady(const std::string& file);
    std::string Describe(const player::TVxaException& error) const;
    // Plays until the playback ends or a key ends it; endCode: the module's
    // error code, 0 when the playback reached its end, -1 when it ended otherwise.
    FileOutcome Follow(ModuleControls& controls, const std::string& module, std::int32_t durationMs,
                       std::int32_t& endCode);
    // Settles the WAV file of a playback into -o; false (with the message
    // shown) when the file failed.
    bool FinishOutput(const std::string& file, std::int32_t endCode, std::int32_t durationMs,
                      converter::TemporaryOutput& output);
    bool Serve(KeyCommand command, ModuleControls& controls, const PlaybackStatus& status);
    bool Seek(ModuleControls& controls, std::int32_t deltaMs, std::int32_t durationMs);
    std::int32_t PlayedSpan(std::int32_t durationMs) const;

    const player::ModuleCatalog& catalog_;
    const std::vector<std::string>& folders_;
    const PlayOptions& options_;
    Display& display_;
    RawKeyboard* keyboard_;
    KeyDecoder keys_;
    player::TVxPlayer player_;
    std::optional<int> volumePercent_;  // what the user chose, for every later file
    std::optional<FileOutcome> stopRequest_;
};

}  // namespace dmplay
