// The settings a host makes before DmPlay and the checks that each one takes
// effect: a real window handle, start and end limits, the output callback
// beside a file output, and the volume.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "session.h"
#include "wav_contents.h"

namespace dmodcheck {

namespace {

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::int64_t BytesPerMs(const BlockFormat& f, std::int64_t ms) {
    return static_cast<std::int64_t>(f.bits) / 8 * f.channels * f.rate * ms / 1000;
}

// What a host passes: the address of an object of its own (the player hands
// over its hidden window), pointer-sized and far from null. The module may
// keep it but never reads or writes through it.
struct HostWindow {
    std::array<std::uint8_t, 256> bytes;
    HostWindow() { bytes.fill(0xA5); }
    bool Untouched() const {
        for (const std::uint8_t b : bytes)
            if (b != 0xA5) return false;
        return true;
    }
};

void CheckWindow(Session& s) {
    const auto window = std::make_unique<HostWindow>();
    OutputCapture out(s.options.PlayLimit());
    DmHandle h = s.InstanceIn(pmReady, out);
    s.RequireCall(s.dm.DmSetWindow(h, window.get()), h, "DmSetWindow with a window");
    CallWatch::SetCrashHint(
        "after DmSetWindow with a host's window: the handle is the host's, never read or written through");
    s.Play(h);
    s.WaitForEnd(h);
    s.Expect(out.Bytes() > 0, "with a window set, DmPlay to callbacks delivered no PCM");

    const std::string output = s.WorkFile("window.wav");
    s.RequireCall(s.dm.DmSetOutputMode(h, omFile) && s.dm.DmSetOutputName(h, output.c_str()), h,
                  "setting the file output");
    s.InitStream(h);
    s.RequireCall(s.dm.DmSetWindow(h, window.get()), h, "DmSetWindow with a window");
    s.Play(h);
    s.WaitForEnd(h);
    const WavContents wav = ReadWav(output);
    s.Expect(wav.problem.empty(), "with a window set, the WAV file: " + wav.problem);
    s.Expect(window->Untouched(),
             "the module wrote into the memory behind the window handle: a window handle is the host's, never "
             "read or written through");
    s.dm.DmDeInitModule(h);
}

void CheckLimits(Session& s) {
    OutputCapture whole(s.options.PlayLimit());
    s.PlaySample(whole);
    if (whole.Blocks() < 2) s.Skip("the sample is one data block");

    OutputCapture out(s.options.PlayLimit());
    DmHandle h = s.InstanceIn(pmReady, out);
    const BlockFormat format = s.StreamFormat(h);
    const std::int32_t size = s.dm.DmGetSize(h);
    s.Require(size > 0, "DmGetSize in pmReady answered " + std::to_string(size));
    // Whole seconds where the sample is long enough: a module may count
    // positions in seconds.
    std::uint32_t start = static_cast<std::uint32_t>(size) / 4, end = static_cast<std::uint32_t>(size) * 3 / 4;
    if (size >= 4000) start = start / 1000 * 1000, end = end / 1000 * 1000;
    s.Require(s.dm.DmSetLimits(h, start, end), "DmSetLimits answered false");
    s.Play(h);
    s.WaitForEnd(h);

    const std::string call = "DmSetLimits(" + std::to_string(start) + ", " + std::to_string(end) + ")";
    const std::int64_t expected = BytesPerMs(format, end - start);
    const std::int64_t slack = std::max(whole.LargestBlock(), out.LargestBlock());
    const auto written = static_cast<std::int64_t>(out.Bytes());
    s.Expect(std::llabs(written - expected) <= slack,
             "after " + call + " the playback gave " + std::to_string(written) + " bytes, the span is " +
                 std::to_string(expected) + " (one block: " + std::to_string(slack) +
                 "): the playback must start at the start limit and end at the end limit");
    s.dm.DmDeInitModule(h);
}

// How many of wanted's blocks appear in got in their order, other blocks
// between them allowed: on the sound device a block may come again once played.
std::size_t BlocksInOrder(const std::vector<std::uint64_t>& wanted, const std::vector<std::uint64_t>& got) {
    std::size_t found = 0;
    for (const std::uint64_t block : got)
        if (found < wanted.size() && block == wanted[found]) ++found;
    return found;
}

// On the sound device, where hosts use it to show what plays; the first
// blocks are enough, so DmDeInitModule ends the playback after them.
void CheckUseOutCB(Session& s) {
    OutputCapture whole(s.options.PlayLimit());
    s.PlaySample(whole);
    std::vector<std::uint64_t> wanted = whole.BlockHashes();
    wanted.resize(std::min<std::size_t>(wanted.size(), 4));
    const BlockFormat format = whole.FirstFormat();
    const std::int64_t wantedMs = static_cast<std::int64_t>(wanted.size() * whole.LargestBlock()) * 1000 /
                                  std::max<std::int64_t>(1, BytesPerMs(format, 1000));

    OutputCapture tap(s.options.PlayLimit());
    DmHandle h = s.InstanceIn(pmReady, tap);
    s.RequireCall(s.dm.DmSetOutputMode(h, omMMSystem), h, "DmSetOutputMode(omMMSystem)");
    s.RequireCall(s.dm.DmUseOutCB(h, 1), h, "DmUseOutCB(1)");
    if (!s.dm.DmPlay(h)) {
        const std::int32_t code = s.TakeError(h);
        if (code == errOutput) s.Skip("no sound device to play to (DmPlay: errOutput)");
        s.Fail("DmPlay to the sound device failed with error " + std::to_string(code));
    }
    // Until the playback is past those blocks (or ended).
    const auto deadline = std::chrono::steady_clock::now() + s.options.PlayLimit();
    while (std::chrono::steady_clock::now() < deadline) {
        const std::int32_t mode = s.Mode(h);
        if ((mode != pmPlaying && mode != pmPaused) || s.dm.DmGetPos(h) > wantedMs) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::size_t found = BlocksInOrder(wanted, tap.BlockHashes());
    s.Expect(found == wanted.size(), "with DmUseOutCB(1) on the sound device the output data callback got " +
                                         std::to_string(found) + " of the first " + std::to_string(wanted.size()) +
                                         " blocks of the PCM: DmUseOutCB(1) must hand every block to it as well");
    s.dm.DmDeInitModule(h);
}

// A channel's value read back may be rounded to the device's steps.
constexpr std::uint32_t kVolumeSlack = 0x100;

bool Near(std::uint32_t a, std::uint32_t b) {
    for (const int shift : {0, 16}) {
        const auto x = static_cast<std::int32_t>(a >> shift & 0xFFFF), y = static_cast<std::int32_t>(b >> shift & 0xFFFF);
        if (static_cast<std::uint32_t>(std::abs(x - y)) > kVolumeSlack) return false;
    }
    return true;
}

// A value that differs from volume in each channel by at least a quarter of
// the scale; one level for both channels where the output has no balance.
std::uint32_t OtherVolume(std::uint32_t volume, bool leftRight) {
    const auto other = [](std::uint32_t level) { return level >= 0x8000 ? 0x2000u : 0xE000u; };
    const std::uint32_t left = other(volume & 0xFFFF);
    const std::uint32_t right = leftRight ? other(volume >> 16) : left;
    return right << 16 | left;
}

// On the sound device output, the one every host plays to. The original
// volume is put back, so that checking a module never changes what a sound
// device plays at.
void CheckVolume(Session& s) {
    DmHandle h = s.NewInstance();
    s.RequireCall(s.dm.DmSetOutputMode(h, omMMSystem), h, "DmSetOutputMode(omMMSystem)");
    DmBool leftRight = 0;
    if (!s.dm.DmCanSetVolume(h, &leftRight)) {
        s.TakeError(h);
        s.Remark("DmCanSetVolume answers false for the sound device: no volume to set");
        s.dm.DmDeInitModule(h);
        return;
    }
    std::uint32_t original = 0;
    s.RequireCall(s.dm.DmGetVolume(h, &original), h, "DmGetVolume after DmCanSetVolume answered true");
    const std::uint32_t wanted = OtherVolume(original, leftRight != 0);
    s.RequireCall(s.dm.DmSetVolume(h, wanted), h, "DmSetVolume(" + Hex(wanted) + ")");
    std::uint32_t read = 0;
    s.RequireCall(s.dm.DmGetVolume(h, &read), h, "DmGetVolume after DmSetVolume");
    s.Expect(Near(read, wanted), "DmSetVolume(" + Hex(wanted) + ") then DmGetVolume read " + Hex(read) +
                                     ": DmGetVolume must answer the volume last set");
    s.RequireCall(s.dm.DmSetVolume(h, original), h, "DmSetVolume(" + Hex(original) + ") back to the original");
    std::uint32_t restored = 0;
    s.RequireCall(s.dm.DmGetVolume(h, &restored), h, "DmGetVolume after putting the original back");
    s.Expect(Near(restored, original), "DmSetVolume(" + Hex(original) + ") back to the original, then DmGetVolume read " +
                                           Hex(restored) + ": DmGetVolume must answer the volume last set");
    s.Remark("volume " + Hex(original) + " set to " + Hex(wanted) + " and back");
    s.dm.DmDeInitModule(h);
}

}  // namespace

std::vector<Rule> SettingRules() {
    return {
        {"window", "DmSetWindow with a host's window: plays to callbacks and to a file, the window untouched", true,
         CheckWindow},
        {"limits", "DmSetLimits: a start and an end inside the sample, the PCM within one block of the span", true,
         CheckLimits},
        {"use-out-cb", "DmUseOutCB(1) on the sound device: the output data callback gets the PCM", true,
         CheckUseOutCB},
        {"volume", "DmSetVolume and DmGetVolume: a value set is read back, the original put back", false, CheckVolume},
    };
}

}  // namespace dmodcheck
