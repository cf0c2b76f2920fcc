#include "convert_batch.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "output_name.h"
#include "vx_player.h"

namespace converter {

namespace {

// Poll period of the wait: short enough to keep a window responsive, long
// enough to leave the processor to the decoder.
constexpr std::chrono::milliseconds kPollPeriod{5};

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code error;
    return std::filesystem::exists(b, error) && std::filesystem::equivalent(a, b, error);
}

// Waits until the playback left the playing and paused modes; answers the mode it ended in.
std::uint8_t WaitForEnd(player::TVxPlayer& player, const BatchHooks& hooks) {
    for (;;) {
        if (hooks.processMessages) hooks.processMessages();
        const std::uint8_t mode = player.GetPlayerMode();
        if (mode != pmPlaying && mode != pmPaused) return mode;
        if (hooks.progress) hooks.progress(player.GetPosition(), player.GetDuration());
        std::this_thread::sleep_for(kPollPeriod);
    }
}

void ConvertOne(player::TVxPlayer& player, const std::string& input, const BatchHooks& hooks) {
    const std::string output = OutputNameFor(input);
    if (SameFile(input, output)) {
        throw BatchError("Cannot convert " + input + ": the output " + output + " would overwrite the input");
    }
    player.LoadModule();
    player.SetInputName(input);
    player.Open();
    player.InitStream();
    player.SetOutputName(output);
    player.Play();
    const std::uint8_t mode = WaitForEnd(player, hooks);
    const std::int32_t code = player.ReadModuleLastError();
    if (code > 0) throw player::TVxaException(static_cast<std::uint8_t>(code));
    if (mode != pmEnded) throw BatchError("Conversion of " + input + " did not finish");
    player.UnloadModule();
    if (hooks.converted) hooks.converted(input, output);
}

}  // namespace

void ConvertFiles(const std::vector<std::string>& files, const std::string& moduleDir, const BatchHooks& hooks) {
    player::TVxPlayer player(nullptr);
    player.SetPathToDLL(moduleDir + kVorbisModuleFile);
    player.SetInputMode(imFile);
    player.SetOutputMode(omFile);
    player.SetOutputDevNum(-1);
    player.SetBuffersCount(8);
    player.SetBufferSize(8196);
    player.SetPriority(1);
    for (const auto& file : files) ConvertOne(player, file, hooks);
}

}  // namespace converter
