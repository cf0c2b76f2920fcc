// The road of a playback with the sample: open, stream format, play to the
// caller's callbacks and to a WAV file, pause and resume, reposition, stop,
// close and free while playing, pmEnded, a second instance beside the first.
#include <cstdlib>
#include <iterator>
#include <thread>

#include "session.h"
#include "wav_contents.h"

namespace dmodcheck {

namespace {

using std::chrono::milliseconds;

// Positions cross the interface in milliseconds, but a module may count them
// in whole seconds.
constexpr std::int64_t kPositionSlackMs = 1000;
// Slept twice in a row: the first time lets a block already on its way arrive, the second shows
// whether more follow.
constexpr milliseconds kQuietWhilePaused{300};

// Turns numbers into text for the messages; a bool comes out as 1 or 0.
template <typename Number>
std::string Text(Number value) {
    return std::to_string(value);
}

// 16 bits, 2 channels and 44100 Hz give 2 * 2 * 44100 = 176400. The first factor is widened, so
// the whole product is taken in 64 bits.
std::int64_t BytesPerSecond(const BlockFormat& f) {
    return static_cast<std::int64_t>(f.bits) / 8 * f.channels * f.rate;
}

// At 176400 bytes per second, 352800 bytes are 2000 ms. A format without a positive byte rate
// gives -1 instead of a division by zero.
std::int64_t DurationMs(std::uint64_t bytes, const BlockFormat& f) {
    const std::int64_t rate = BytesPerSecond(f);
    return rate > 0 ? static_cast<std::int64_t>(bytes) * 1000 / rate : -1;
}

// Compares the whole list of actions, so a missing end, a second start or a wrong order fails. It
// does not wait: call it where the module must already have ended the output.
void ExpectOutputEnded(Session& s, OutputCapture& out, const std::string& when) {
    const auto actions = out.Actions();
    s.Expect(actions == std::vector<int>{1, 0},
             "the output actions were " + Text(actions.size()) + " calls, not one start and one end, " + when);
}

// Two opens that must fail come first, then the sample is opened on the same instance, so the rule
// also shows that a refused DmOpen leaves the instance usable.
void CheckOpen(Session& s) {
    OutputCapture out(s.options.PlayLimit());
    DmHandle h = s.NewInstance();
    s.RequireCall(s.dm.DmSetInputMode(h, imFile) && s.dm.DmSetOutputMode(h, omCallback), h, "setting the modes");
    struct Case {
        const char* what;
        std::string name;
        bool named;
    };
    const Case refusals[] = {{"without an input name", "", false},
                             {"of a missing file", s.WorkFile("no-such-file"), true}};
    for (const Case& c : refusals) {
        // The unnamed case passes a null pointer, which DmSetInputName has to accept; the refusal
        // is expected from DmOpen.
        s.RequireCall(s.dm.DmSetInputName(h, c.named ? c.name.c_str() : nullptr), h, "DmSetInputName");
        const bool opened = s.dm.DmOpen(h);
        const std::int32_t code = s.TakeError(h);
        s.Expect(!opened && code == errInput, std::string("DmOpen ") + c.what + " answered " + Text(opened) +
                                                  " with error " + Text(code) + " (expected errInput 5)");
        const std::int32_t mode = s.Mode(h);
        // The next step sets an input name again, which the mode table accepts in pmClosed alone,
        // so the rule cannot go on from another mode.
        s.Require(mode == pmClosed, std::string("DmOpen ") + c.what + " went to " + ModeName(mode));
    }
    s.OpenSample(h, out);
    const std::int32_t mode = s.Mode(h);
    s.Expect(mode == pmOpened, "DmOpen of the sample went to " + ModeName(mode));
    s.Expect(s.dm.DmClose(h) && s.Mode(h) == pmClosed, "DmClose did not go back to pmClosed");
    s.dm.DmDeInitModule(h);
}

// Takes DmGetInfo1 through its answers in turn: the size query with a null record, the refusal
// before the stream is ready, a record that is too small, and the filled record.
void CheckInitStreamAndRecord(Session& s) {
    OutputCapture out(s.options.PlayLimit());
    DmHandle h = s.InstanceIn(pmOpened, out);

    std::uint32_t size = 0;
    s.dm.DmPlay(h);  // refused in pmOpened: a code that the too-small query must clear
    s.Expect(!s.dm.DmGetInfo1(h, nullptr, &size), "DmGetInfo1 with a null record answered true");
    // Kept apart, because size is passed by address and later calls may change it.
    const std::uint32_t need = size;
    const std::int32_t cleared = s.TakeError(h);
    // need is used below as a size and as an index into record, so another value has to end the
    // rule here.
    s.Require(need == sizeof(DmFormatInfo12) || need == sizeof(DmFormatInfo16),
              "DmGetInfo1 asked for a record of " + Text(need) + " bytes (12 or 16)");
    s.Expect(cleared == errNone, "DmGetInfo1 with a null record left error " + Text(cleared) + " (expected errNone)");

    std::uint32_t record[8];
    // The fill marks words that were not written. The array has 32 bytes, twice the larger record,
    // so a small overrun stays inside it and can be seen.
    std::fill(std::begin(record), std::end(record), 0xEEEEEEEEu);
    size = need;
    s.Expect(!s.dm.DmGetInfo1(h, record, &size), "DmGetInfo1 in pmOpened answered true");
    const std::int32_t wrongMode = s.TakeError(h);
    s.Expect(wrongMode == errWrongMode, "DmGetInfo1 in pmOpened left error " + Text(wrongMode));

    s.InitStream(h);
    const std::int32_t mode = s.Mode(h);
    s.Require(mode == pmReady, "DmInitStream went to " + ModeName(mode));
    // With a need of 16 the module is told 15: it must answer false, put size back to 16 and leave
    // the first word as it was.
    size = need - 1;
    s.Expect(!s.dm.DmGetInfo1(h, record, &size) && size == need && record[0] == 0xEEEEEEEEu,
             "DmGetInfo1 with a record one byte short answered true, wrote it or gave size " + Text(size));
    s.Expect(s.TakeError(h) == errNone, "DmGetInfo1 with a record one byte short left an error");
    size = need;
    s.Require(s.dm.DmGetInfo1(h, record, &size) && size == need, "DmGetInfo1 refused a record of its size");
    // The first word after the record: 12 bytes give index 3, 16 bytes give index 4, both within
    // the eight words.
    s.Expect(record[need / 4] == 0xEEEEEEEEu, "DmGetInfo1 wrote past its record");
    const BlockFormat f = s.StreamFormat(h);
    s.Expect(f.channels >= 1 && f.channels <= 8 && f.rate >= 1000 && f.rate <= 384000 &&
                 (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32),
             "DmGetInfo1 gave " + Text(f.channels) + " channels, " + Text(f.rate) + " Hz, " + Text(f.bits) + " bits");
    s.dm.DmDeInitModule(h);
}

// First has DmPlay refused for want of callbacks, then plays the sample through and holds the
// captured blocks against what DmGetInfo1 and DmGetSize said beforehand.
void CheckPlayToCallbacks(Session& s) {
    OutputCapture out(s.options.PlayLimit());
    DmHandle h = s.InstanceIn(pmReady, out);
    const BlockFormat format = s.StreamFormat(h);
    const std::int32_t size = s.dm.DmGetSize(h);
    s.Require(size >= 0, "DmGetSize in pmReady answered " + Text(size));

    // Takes the callbacks away in pmReady, so that DmPlay has nowhere to send the data; the real
    // ones are set again below.
    s.RequireCall(s.dm.DmSetOutCB(h, nullptr, nullptr, nullptr), h, "DmSetOutCB without callbacks");
    const bool played = s.dm.DmPlay(h);
    const std::int32_t code = s.TakeError(h);
    s.Expect(!played && code == errNoCallback, "DmPlay to callbacks that are not set answered " + Text(played) +
                                                   " with error " + Text(code) + " (expected errNoCallback 9)");
    // The refused call must leave the stream ready, since the same stream is played next without
    // another DmInitStream.
    s.Require(!played && s.Mode(h) == pmReady, "the refused DmPlay left pmReady");

    s.RequireCall(s.dm.DmSetOutCB(h, &OutputCapture::Data, &OutputCapture::Action, &out), h, "DmSetOutCB");
    s.Play(h);
    // Read at once, without a wait: the start action must have come before DmPlay returned.
    s.Expect(!out.Actions().empty(), "DmPlay returned before the output was started");
    s.WaitForEnd(h);
    ExpectOutputEnded(s, out, "for one playback");
    s.Expect(out.Blocks() > 0, "no PCM block arrived");
    s.Expect(out.Irregularity().empty(), out.Irregularity());
    const BlockFormat delivered = out.FirstFormat();
    s.Expect(delivered == format, "blocks of " + Text(delivered.channels) + " channels, " + Text(delivered.rate) +
                                      " Hz, " + Text(delivered.bits) + " bits; DmGetInfo1 says " +
                                      Text(format.channels) + ", " + Text(format.rate) + ", " + Text(format.bits));
    const std::int64_t playedMs = DurationMs(out.Bytes(), format);
    // The slack goes both ways: for a DmGetSize of 5000, blocks worth 4000 to 6000 ms pass.
    s.Expect(std::llabs(playedMs - size) <= kPositionSlackMs,
             "the blocks hold " + Text(playedMs) + " ms; DmGetSize says " + Text(size) + " ms");
    s.dm.DmDeInitModule(h);
}

// Plays the stream twice on one instance without opening it again, which works only if the end of
// the first playback leads back to pmOpened.
void CheckEndedOnceAndReplay(Session& s) {
    OutputCapture first(s.options.PlayLimit());
    DmHandle h = s.InstanceIn(pmReady, first);
    s.Play(h);
    s.WaitForEnd(h);
    // WaitForEnd is expected to have used up the one reading of pmEnded, so both readings here
    // must give pmOpened.
    const std::int32_t next = s.Mode(h);
    const std::int32_t again = s.Mode(h);
    s.Expect(next == pmOpened && again == pmOpened,
             "after pmEnded the mode read " + ModeName(next) + ", then " + ModeName(again) + " (expected pmOpened)");

    // A capture adds up bytes and hash over its whole life, so the second playback needs one of
    // its own to be compared with the first.
    OutputCapture second(s.options.PlayLimit());
    s.RequireCall(s.dm.DmSetOutCB(h, &OutputCapture::Data, &OutputCapture::Action, &second), h, "DmSetOutCB");
    s.InitStream(h);
    s.Play(h);
    s.WaitForEnd(h);
    // Equal byte counts with different hashes are told apart in the message as other data.
    s.Expect(second.Bytes() == first.Bytes() && second.Hash() == first.Hash(),
             "the second playback gave " + Text(second.Bytes()) + " bytes, the first " + Text(first.Bytes()) +
                 (second.Bytes() == first.Bytes() ? " (other data)" : ""));
    s.dm.DmDeInitModule(h);
}

// How many blocks a playback of the sample to callbacks delivers.
std::size_t SampleBlocks(Session& s) {
    // A separate capture keeps this trial playback out of the caller's counts.
    OutputCapture out(s.options.PlayLimit());
    s.PlaySample(out);
    return out.Blocks();
}

// The playback starts out held in its first block, so DmPause comes at a known point and not at
// some chance moment of the stream.
void CheckPauseResume(Session& s) {
    // The pause lands after the first block: a block must follow it.
    if (SampleBlocks(s) < 2) s.Skip("the sample is one data block");
    OutputCapture out(s.options.PlayLimit());
    DmHandle h = s.InstanceIn(pmPlaying, out);
    s.RequireCall(s.dm.DmPause(h), h, "DmPause while playing");
    s.Expect(s.Mode(h) == pmPaused, "DmPause did not give pmPaused");
    // Lets the held callback return: from here on the module itself, not the capture, must keep
    // further blocks back.
    out.Release();
    std::this_thread::sleep_for(kQuietWhilePaused);
    // Taken after the first quiet time and compared after the second. Up to two blocks pass: the
    // held one and one more that was already on its way.
    const std::size_t paused = out.Blocks();
    std::this_thread::sleep_for(kQuietWhilePaused);
    s.Expect(out.Blocks() == paused && paused <= 2,
             Text(out.Blocks()) + " blocks arrived by " + Text(2 * kQuietWhilePaused.count()) + " ms into the pause");
    out.Hold();  // the next block keeps the playback in pmPlaying while it is read
    s.RequireCall(s.dm.DmResume(h), h, "DmResume while paused");
    const std::int32_t resumed = s.Mode(h);
    s.Expect(resumed == pmPlaying, "DmResume went to " + ModeName(resumed));
    // With one block so far this waits for the second. The capture counts a block before holding
    // it, so the wait succeeds while the playback is still held.
    s.Expect(out.WaitForBlocks(paused + 1, s.options.PlayLimit()), "no block arrived after DmResume");
    out.Release();
    s.WaitForEnd(h);
    ExpectOutputEnded(s, out, "for a paused and resumed playback");
    s.dm.DmDeInitModule(h);
}

// Moves a paused playback near the end, asks for a position past the end, then resumes and
// measures how much data still comes. A module that cannot reposition the sample gets a remark,
// not a failure.
void CheckSetPos(Session& s) {
    OutputCapture out(s.options.PlayLimit());
    DmHandle h = s.InstanceIn(pmReady, out);
    if (!s.dm.DmCanSetPos(h)) {
        s.Remark("the module cannot reposition the sample");
        s.dm.DmDeInitModule(h);
        return;
    }
    const BlockFormat format = s.StreamFormat(h);
    const std::int32_t size = s.dm.DmGetSize(h);
    if (size < 2000) s.Skip("the sample is shorter than 2 s");
    // A whole second near the end, so that the rest differs from a playback
    // that did not move by more than the slack.
    const std::int32_t target = (size - 1000) / 1000 * 1000;
    // Held in the first block, the playback is still under way when DmPause is called, even for a
    // sample that would play through quickly.
    s.PlayHeld(h, out);
    s.RequireCall(s.dm.DmPause(h), h, "DmPause");
    out.Release();

    s.RequireCall(s.dm.DmSetPos(h, target), h, "DmSetPos(" + Text(target) + ") while paused");
    const std::int32_t position = s.dm.DmGetPos(h);
    s.Expect(std::abs(position - target) <= kPositionSlackMs,
             "after DmSetPos(" + Text(target) + ") DmGetPos answered " + Text(position));
    // Refused, or answered true without moving the playback (a module whose
    // decoder turns the position down goes on from where it was).
    const std::int32_t beyond = size + 60000;
    // A refusal needs no further check here; after a true answer the position must still be near
    // target.
    if (s.dm.DmSetPos(h, beyond)) {
        const std::int32_t stayed = s.dm.DmGetPos(h);
        s.Expect(std::abs(stayed - target) <= kPositionSlackMs,
                 "DmSetPos(" + Text(beyond) + ") past the end answered true and moved to " + Text(stayed));
    }
    // Drops the code that a refused call may have left, so that it is not taken for an error of
    // the calls below.
    s.TakeError(h);
    const std::int32_t mode = s.Mode(h);
    s.Require(mode == pmPaused, "the refused DmSetPos left pmPaused for " + ModeName(mode));

    // Blocks from before the pause are in the capture too; subtracting them leaves what came after
    // the resume.
    const std::uint64_t before = out.Bytes();
    s.RequireCall(s.dm.DmResume(h), h, "DmResume");
    s.WaitForEnd(h);
    const std::int64_t restMs = DurationMs(out.Bytes() - before, format);
    // For a sample of 7500 ms the target is 6500 / 1000 * 1000 = 6000, the rest 1500, and 500 to
    // 2600 ms pass.
    const std::int64_t expected = size - target;
    s.Expect(restMs >= expected - kPositionSlackMs && restMs <= expected + kPositionSlackMs + 100,
             "after DmSetPos(" + Text(target) + ") the playback gave " + Text(restMs) + " ms more (expected about " +
                 Text(expected) + ")");
    s.dm.DmDeInitModule(h);
}

// Checks DmStop twice on one instance: in the middle of a playback, then after a second playback
// has come to its end without the mode being read.
void CheckStop(Session& s) {
    OutputCapture out(s.options.PlayLimit());
    DmHandle h = s.InstanceIn(pmPlaying, out);
    s.dm.DmOpen(h);  // refused while playing: a code that DmStop must clear
    // The playback thread is held in its first block, so a DmStop that waits for that thread could
    // not return before the hold limit.
    out.LetGo();
    s.RequireCall(s.dm.DmStop(h), h, "DmStop while playing");
    const std::int32_t mode = s.Mode(h);
    s.Expect(mode == pmOpened, "DmStop while playing went to " + ModeName(mode));
    const std::int32_t code = s.TakeError(h);
    // Either code passes, so a DmStop that leaves the earlier refusal's code in place is accepted;
    // a different code fails.
    s.Expect(code == errNone || code == errWrongMode,
             "DmStop while playing left error " + Text(code) + " (expected none, or the refused DmOpen's)");
    ExpectOutputEnded(s, out, "when DmStop returned");
    // The count is taken after the output has ended and must stay the same for the next 100 ms.
    const std::size_t blocks = out.Blocks();
    std::this_thread::sleep_for(milliseconds(100));
    s.Expect(out.Blocks() == blocks, "blocks arrived after DmStop returned");

    // The first capture already holds a start and an end and delays its blocks, so the second
    // playback gets a fresh one.
    OutputCapture again(s.options.PlayLimit());
    s.RequireCall(s.dm.DmSetOutCB(h, &OutputCapture::Data, &OutputCapture::Action, &again), h, "DmSetOutCB");
    s.InitStream(h);
    s.Play(h);
    // Reading the mode would itself end pmEnded, and DmStop would then be tested in pmOpened.
    s.ReachEndedUnread(h, again);
    s.Expect(s.dm.DmStop(h), "DmStop in pmEnded answered false");
    const std::int32_t afterEnd = s.Mode(h);
    s.Expect(afterEnd == pmOpened, "DmStop in pmEnded went to " + ModeName(afterEnd));
    s.dm.DmDeInitModule(h);
}

// Ends a playback by end (DmClose, DmDeInitModule), which must stop it and
// end the output before it returns.
void CheckEndsPlayback(Session& s, const Export<DmHandleFn>& end, bool frees) {
    // The name comes from the export that is called, so the messages fit whichever function was
    // passed.
    const std::string name = end.name;
    OutputCapture out(s.options.PlayLimit());
    DmHandle h = s.InstanceIn(pmPlaying, out);
    // Must come before the call, which has to end a playback thread that is still held in the
    // capture.
    out.LetGo();
    s.Expect(end(h), name + " while playing answered false");
    ExpectOutputEnded(s, out, "when " + name + " returned");
    // After DmDeInitModule the handle is gone, so its mode cannot be read; this branch unloads the
    // library instead and returns.
    if (frees) {
        s.Unload();
        // A playback thread left running would now crash in unloaded code.
        std::this_thread::sleep_for(milliseconds(200));
        return;
    }
    // DmClose keeps the instance, which therefore still has a mode to read and has to be freed
    // below.
    const std::int32_t mode = s.Mode(h);
    s.Expect(mode == pmClosed, name + " while playing went to " + ModeName(mode));
    s.dm.DmDeInitModule(h);
}

void CheckCloseWhilePlaying(Session& s) { CheckEndsPlayback(s, s.dm.DmClose, false); }

void CheckDeInitWhilePlaying(Session& s) { CheckEndsPlayback(s, s.dm.DmDeInitModule, true); }

// Plays the sample to a WAV file, then to the callbacks on the same instance, and compares the two
// sets of data.
void CheckFileOutput(Session& s) {
    const std::string output = s.WorkFile("file-output.wav");
    OutputCapture out(s.options.PlayLimit());
    DmHandle h = s.InstanceIn(pmOpened, out);
    // Set before DmInitStream, while the instance is in pmOpened; the mode table refuses both
    // calls during playing and pause.
    s.RequireCall(s.dm.DmSetOutputMode(h, omFile) && s.dm.DmSetOutputName(h, output.c_str()), h,
                  "setting the file output");
    s.InitStream(h);
    const BlockFormat format = s.StreamFormat(h);
    s.Play(h);
    s.WaitForEnd(h);
    const std::int32_t code = s.TakeError(h);
    s.Expect(code == errNone, "the playback to a file left error " + Text(code));
    // Read after the end of the playback, when the module must have completed the file.
    const WavContents wav = ReadWav(output);
    s.Require(wav.problem.empty(), "the WAV file: " + wav.problem);
    s.Expect(wav.format == format, "the WAV file says " + Text(wav.format.channels) + " channels, " +
                                       Text(wav.format.rate) + " Hz, " + Text(wav.format.bits) + " bits");

    // The capture given to InstanceIn serves this second playback as well, so the callbacks need
    // not be set again.
    s.RequireCall(s.dm.DmSetOutputMode(h, omCallback), h, "DmSetOutputMode");
    s.InitStream(h);
    s.Play(h);
    s.WaitForEnd(h);
    // The capture has been counting since the file playback, so blocks that reached the callbacks
    // then would make these totals differ as well.
    s.Expect(out.Bytes() == wav.data.size() && out.Hash() == Fnv1a(wav.data),
             "the WAV file holds " + Text(wav.data.size()) + " bytes of data, the callbacks got " + Text(out.Bytes()) +
                 (out.Bytes() == wav.data.size() ? " (other data)" : ""));
    s.dm.DmDeInitModule(h);
}

// Holds the first instance in its first block while the second goes through a whole playback, so
// state shared between the two would show in the mode, the error or the data.
void CheckSecondInstance(Session& s) {
    OutputCapture firstOut(s.options.PlayLimit());
    DmHandle first = s.InstanceIn(pmPlaying, firstOut);

    DmHandle second = s.NewInstance();
    s.Require(second != first, "DmInitModule gave the handle of the live instance again");
    const std::int32_t secondMode = s.Mode(second);
    s.Expect(secondMode == pmClosed, "the second instance started in " + ModeName(secondMode));
    // The first instance's error is read before the second's, so a code kept in common would turn
    // up on the wrong instance.
    s.dm.DmPlay(second);  // refused: a code on the second instance only
    const std::int32_t firstCode = s.TakeError(first);
    s.Expect(firstCode == errNone, "an error of the second instance showed on the first (" + Text(firstCode) + ")");
    const std::int32_t secondCode = s.TakeError(second);
    s.Expect(secondCode == errWrongMode, "the second instance's error read " + Text(secondCode));

    // Each instance gets its own capture as callback context, so mixed-up contexts show as wrong
    // totals.
    OutputCapture secondOut(s.options.PlayLimit());
    s.OpenSample(second, secondOut);
    s.InitStream(second);
    s.Play(second);
    s.WaitForEnd(second);
    // The first must still be in pmPlaying, because its block is not released until the next step.
    const std::int32_t firstMode = s.Mode(first);
    s.Expect(firstMode == pmPlaying, "while the second instance played, the first went to " + ModeName(firstMode));
    firstOut.Release();
    s.WaitForEnd(first);
    s.Expect(firstOut.Bytes() == secondOut.Bytes() && firstOut.Hash() == secondOut.Hash(),
             "the two instances delivered " + Text(firstOut.Bytes()) + " and " + Text(secondOut.Bytes()) + " bytes" +
                 (firstOut.Bytes() == secondOut.Bytes() ? " (other data)" : ""));
    // The second is freed first; if that fails, the first is not freed here and the rule reports
    // the failure.
    s.Expect(s.dm.DmDeInitModule(second) && s.dm.DmDeInitModule(first), "DmDeInitModule answered false");
}

}  // namespace

// Each check makes its own instance and captures and uses nothing another check left behind, so
// the order of the entries carries no dependency.
std::vector<Rule> PlaybackRules() {
    return {
        {"open", "DmOpen: pmClosed to pmOpened; no input name or a missing file refused with errInput", true, CheckOpen},
        {"init-stream", "DmInitStream: pmOpened to pmReady; DmGetInfo1 record query", true, CheckInitStreamAndRecord},
        {"play-callbacks", "DmPlay to callback output: start and end, blocks in the stream's format, as long as DmGetSize", true,
         CheckPlayToCallbacks},
        {"ended-once", "pmEnded read once, then pmOpened; DmInitStream and DmPlay play the same data again", true,
         CheckEndedOnceAndReplay},
        {"pause-resume", "DmPause and DmResume: no blocks while paused, blocks again after", true, CheckPauseResume},
        {"set-pos", "DmSetPos: moves the playback; a position past the end refused or left alone", true, CheckSetPos},
        {"stop", "DmStop: from pmPlaying to pmOpened without a new error; from pmEnded to pmOpened", true, CheckStop},
        {"close-playing", "DmClose while playing: the output ends, pmClosed", true, CheckCloseWhilePlaying},
        {"deinit-playing", "DmDeInitModule while playing ends the playback; the library unloads", true, CheckDeInitWhilePlaying},
        {"file-output", "DmPlay to a WAV file: its data equals what the callbacks get", true, CheckFileOutput},
        {"second-instance", "a second instance beside the first: its own mode, error and data", true, CheckSecondInstance},
    };
}

}  // namespace dmodcheck
