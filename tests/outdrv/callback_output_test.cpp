// Callback output and the monitoring tap: the order and arguments of what the
// host sees, what its answers (false, or an exception) do, and the rules of
// UseOutCB with file output.
#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "wav_file.h"

using namespace outdrv_test;
using testing_support::PatternBytes;
using Kind = HostEvent::Kind;

namespace {

// Tests that compare recorded events point OutUserData at a fresh recorder for each case, so that
// one case's events can't leak into the next.
class CallbackOutput : public DriverTest {
protected:
    void SetUp() override {
        AttachHost();
        settings.OutputMode = omCallback;
        settings.Channels = 1;
        settings.SampleRate = 22050;
        settings.Bits = 8;
    }
};

// The host's answer to the end notice changes nothing: whether it says true, says false or throws,
// the same four events arrive and lastError stays errNone. A stop skips DrainOutput, yet the end
// notice still comes, so it can't depend on the drain.
TEST_F(CallbackOutput, StartEveryBlockThenEndAfterNaturalEndOrStop) {
    struct Case {
        const char* name;
        bool stopped;
        Answer endAnswer;
    };
    const Case cases[] = {
        {"natural end", false, Answer::True},
        {"stop", true, Answer::True},
        {"end notice answered false", false, Answer::False},
        {"end notice throws", true, Answer::Throw},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostRecorder recorder;
        recorder.end = c.endAnswer;
        settings.OutUserData = &recorder;
        // A long block and one of 7 bytes show that each write reaches the host as one block of
        // its own size, neither split nor padded.
        const Bytes a = PatternBytes(16384, 1), b = PatternBytes(7, 2);
        Play({a, b}, c.stopped);
        EXPECT_FALSE(driver.isOpen()) << "callback output never counts as open";

        const auto events = recorder.Events();
        // Asserted because the checks below index events 1 and 2, which a shorter list wouldn't
        // have.
        ASSERT_EQ(recorder.Kinds(), (std::vector<Kind>{Kind::Start, Kind::Data, Kind::Data, Kind::End}));
        for (int i : {1, 2}) {
            EXPECT_EQ(events[i].bits, 8);
            EXPECT_EQ(events[i].channels, 1);
            EXPECT_EQ(events[i].rate, 22050);
            EXPECT_EQ(events[i].thread, std::this_thread::get_id()) << "called on the thread that writes";
        }
        EXPECT_EQ(events[1].size, 16384);
        EXPECT_EQ(events[1].bytes, a);
        EXPECT_EQ(events[2].size, 7);
        EXPECT_EQ(events[2].bytes, b);
        EXPECT_EQ(lastError.load(), errNone);
    }
}

TEST_F(CallbackOutput, RefusedOrImpossibleStartFailsTheOpen) {
    struct Case {
        const char* name;
        Answer start;
        bool withData, withAction;
        std::vector<Kind> seen;
    };
    // A start that is refused or throws leaves just the Start notice, with no End for an output
    // that never opened. When either callback is null, the open fails before the host is asked, so
    // nothing is recorded.
    const Case cases[] = {
        {"start answered false", Answer::False, true, true, {Kind::Start}},
        {"start throws", Answer::Throw, true, true, {Kind::Start}},
        {"no data callback", Answer::True, false, true, {}},
        {"no action callback", Answer::True, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostRecorder recorder;
        recorder.start = c.start;
        settings.OutUserData = &recorder;
        settings.DataCallback = c.withData ? &HostRecorder::OnData : nullptr;
        settings.ActionCallback = c.withAction ? &HostRecorder::OnAction : nullptr;
        lastError.store(errNone);
        EXPECT_EQ(ThrownCode([&] { driver.OpenOutput(); }), errOutput);
        EXPECT_EQ(lastError.load(), errOutput);
        EXPECT_EQ(recorder.Kinds(), c.seen);
    }
}

// A false answer and a thrown exception must reach the caller as the same ModuleError. ThrownCode
// catches no other type, so a host exception passed on as it is would fail the test.
TEST_F(CallbackOutput, RefusedBlockFailsTheWrite) {
    for (Answer answer : {Answer::False, Answer::Throw}) {
        SCOPED_TRACE(answer == Answer::False ? "false" : "throws");
        host.data = answer;
        lastError.store(errNone);
        driver.OpenOutput();
        const Bytes block = PatternBytes(100);
        EXPECT_EQ(ThrownCode([&] { driver.WriteOutput(block.data(), 100); }), errOutput);
        EXPECT_EQ(lastError.load(), errOutput);
        driver.CloseOutput();
    }
}

// CallOutCB decides by UseOutCB and the current OutputMode setting.
TEST_F(CallbackOutput, CallOutCBCallsTheHostOnlyWhenDue) {
    struct Case {
        const char* name;
        bool useOutCB;
        std::int32_t mode;
        bool withData;
        Answer answer;
        bool called, result;
    };
    // The result is true whenever the host isn't called, even where its answer is set to false, so
    // a false result means that it was asked and then refused or threw. Callback mode calls the
    // host with UseOutCB off, the sound device only with it on, and a null DataCallback prevents
    // the call even when both speak for it.
    const Case cases[] = {
        {"tap off, file", false, omFile, true, Answer::False, false, true},
        {"tap off, sound device", false, omMMSystem, true, Answer::False, false, true},
        {"tap on, sound device", true, omMMSystem, true, Answer::False, true, false},
        {"tap on, callback throws", true, omMMSystem, true, Answer::Throw, true, false},
        {"callback output", false, omCallback, true, Answer::True, true, true},
        {"no data callback", true, omCallback, false, Answer::False, false, true},
    };
    const Bytes block = PatternBytes(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostRecorder recorder;
        recorder.data = c.answer;
        settings.OutUserData = &recorder;
        settings.UseOutCB.store(c.useOutCB);
        settings.OutputMode = c.mode;
        settings.DataCallback = c.withData ? &HostRecorder::OnData : nullptr;
        EXPECT_EQ(driver.CallOutCB(block.data(), 10), c.result);
        EXPECT_EQ(recorder.Events().size(), c.called ? 1u : 0u);
    }
}

using Monitoring = DriverTest;

TEST_F(Monitoring, FileOutputGivesNoticesButNoBlocks) {
    AttachHost();
    ToFile();
    settings.UseOutCB.store(true);
    Play({PatternBytes(100), PatternBytes(200)});
    // Two blocks were written, so the missing Data events show that file output keeps its blocks
    // from the host even with UseOutCB on.
    EXPECT_EQ(host.Kinds(), (std::vector<Kind>{Kind::Start, Kind::End}));
    EXPECT_TRUE(settings.UseOutCB.load());
}

TEST_F(Monitoring, DeclinedStartTurnsTheTapOffForLaterPlaybacks) {
    struct Case {
        const char* name;
        Answer start;
        bool withAction;
        std::vector<Kind> seen;
    };
    const Case cases[] = {
        {"start answered false", Answer::False, true, {Kind::Start}},
        {"start throws", Answer::Throw, true, {Kind::Start}},
        {"no action callback", Answer::True, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostRecorder recorder;
        recorder.start = c.start;
        settings.OutUserData = &recorder;
        settings.DataCallback = &HostRecorder::OnData;
        settings.ActionCallback = c.withAction ? &HostRecorder::OnAction : nullptr;
        settings.UseOutCB.store(true);
        ToFile();
        Play({PatternBytes(100)});
        EXPECT_EQ(lastError.load(), errNone) << "the file output itself goes on";
        EXPECT_EQ(recorder.Kinds(), c.seen) << "no blocks, no end notice";
        EXPECT_FALSE(settings.UseOutCB.load());

        // The host is now willing and fully wired, so only the cleared UseOutCB can keep it
        // silent. The recorder still holds the first playback's events, so an unchanged list means
        // that nothing was added.
        settings.ActionCallback = &HostRecorder::OnAction;
        recorder.start = Answer::True;
        Play({PatternBytes(100)});
        EXPECT_EQ(recorder.Kinds(), c.seen) << "the next playback asks nothing";
    }
}

// Play lets exceptions out, so open, write, drain and close must all pass quietly for a mode the
// driver doesn't know. outMode still reports the 7 it was given, while isOpen stays false.
TEST_F(Monitoring, UnknownModeOpensNothing) {
    AttachHost();
    settings.UseOutCB.store(true);
    settings.OutputMode = 7;
    Play({PatternBytes(100)});
    EXPECT_EQ(driver.outMode(), 7);
    EXPECT_FALSE(driver.isOpen());
    EXPECT_TRUE(host.Events().empty());
    EXPECT_EQ(lastError.load(), errNone);
}

// The driver keeps its own copy of the mode: a setting changed while the
// output runs does not move the blocks elsewhere.
TEST_F(Monitoring, RunningOutputKeepsItsModeCopy) {
    AttachHost();
    ToFile();
    driver.OpenOutput();
    // Changed between open and write, when a driver that read the setting anew would send the
    // block to the attached host.
    settings.OutputMode = omCallback;
    const Bytes pcm = PatternBytes(100);
    driver.WriteOutput(pcm.data(), 100);
    driver.CloseOutput();
    EXPECT_EQ(driver.outMode(), omFile);
    EXPECT_TRUE(host.Events().empty());
    // The 46-byte plain header plus the 100 bytes of pcm makes 146.
    EXPECT_EQ(testing_support::ReadFile(*settings.OutputName).size(), 146u);
}

// All three volume calls answer false without an open output, and having no volume isn't an error,
// so lastError stays errNone.
TEST_F(Monitoring, FileAndCallbackOutputsHaveNoVolume) {
    for (std::int32_t mode : {omFile, omCallback}) {
        SCOPED_TRACE(mode);
        settings.OutputMode = mode;
        bool leftRight = true;
        std::uint32_t volume = 0x1234;
        EXPECT_FALSE(driver.CanSetOutputVolume(leftRight));
        EXPECT_FALSE(driver.SetOutputVolume(0xFFFFFFFF));
        EXPECT_FALSE(driver.GetOutputVolume(volume));
        EXPECT_EQ(lastError.load(), errNone);
    }
}

}  // namespace
