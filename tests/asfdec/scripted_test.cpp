// The WMA module over a scripted reader: statuses and failures a real file
// does not produce on demand, the attribute walk's rules, what the module
// answers the reader, and where it stops the reader.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "asfdec_fixture.h"
#include "scripted_reader.h"

using namespace asfdec_testing;
using namespace std::chrono_literals;
using scripted::Step;

namespace {

// CD sound runs at 176400 bytes a second, so one block is 2048 frames. The positions expected
// below follow from that, with fractions dropped: one block is 46 ms, two are 92, three are 139.
constexpr std::uint32_t kCdBlock = 8192;  // 46.44 ms of 44.1 kHz stereo

Step Block(std::uint32_t bytes = kCdBlock) { return {Step::Kind::Block, bytes}; }
Step Status(std::uint32_t code) { return {Step::Kind::Status, code}; }
// The reader waits at this step until OpenGate lets it pass or the reader is stopped. A gate after
// the last block keeps the reader still while a test looks at the mode and the position.
Step Gate() { return {Step::Kind::Gate}; }

std::vector<Step> Blocks(int n) { return std::vector<Step>(static_cast<std::size_t>(n), Block()); }

// The test and the module's reader share one Control: the test writes the script before it opens a
// file, the reader follows it and records what happened, and the test reads that record through
// Snapshot, WaitFor or the two waiting helpers.
class ScriptedReader : public AsfModuleTest {
protected:
    ScriptedReader() : AsfModuleTest(SCRIPTED_MODULE) {}

    // The control is not created per test, so the script, the record and the count of opened gates
    // left by an earlier test are replaced before the module is set up.
    void SetUp() override {
        {
            // The inner scope gives the mutex back before AsfModuleTest::SetUp runs, so nothing
            // called there can block on it.
            std::lock_guard lock(control.mutex);
            control.script = scripted::Script{};
            control.script.format = scripted::CdFormat();
            control.script.attributes = {scripted::Number(u"Duration", 5000)};
            control.record = scripted::Record{};
            control.gatesOpen = 0;
        }
        AsfModuleTest::SetUp();
    }
    // The order matters: the count of live readers says something only after the base class has
    // let go of the module, which is also the last use of h.
    void TearDown() override {
        AsfModuleTest::TearDown();
        h = nullptr;
        EXPECT_EQ(control.Snapshot().liveReaders, 0) << "every reader released";
    }

    // Hands out the script without taking the mutex, so a change is sound only while no reader is
    // at work on it.
    scripted::Script& script() { return control.script; }  // before DmOpen only
    // Replaces the steps alone. Format, attributes and the seek and start hooks stay as they were,
    // so a test that opens a second file has to reset a hook it no longer wants.
    void Steps(std::vector<Step> steps) { control.script.steps = std::move(steps); }
    void Ready() {
        ToCallbacks();
        OpenFile("scripted.wma");
    }
    // Waits until the module has answered n blocks. The count runs on over stops, seeks and
    // further files until the record is replaced.
    bool WaitForSamples(std::size_t n) {
        return control.WaitFor([n](const scripted::Record& r) { return r.sampleResults.size() >= n; });
    }
    // Counts blocks on their way into the module, before they are answered. A block held by a
    // pause is therefore entered but has no result yet: entered 2 with one result means the second
    // is held.
    bool WaitForEntered(int n) {
        return control.WaitFor([n](const scripted::Record& r) { return r.samplesEntered >= n; });
    }

    scripted::Control& control = *ScriptedReaderControl();
};

TEST_F(ScriptedReader, EndOfStreamWhilePausedEndsThePlaybackAndOtherStatusesChangeNothing) {
    // The five statuses before the block must leave the playback alone; the answered block proves
    // that they have been passed. Status 3, the end of the stream, waits behind the gate until the
    // pause is in force.
    Steps({Status(1), Status(2), Status(4), Status(5), Status(8), Block(), Gate(), Status(3)});
    Ready();
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForSamples(1));
    EXPECT_EQ(api.GetPlayerMode(h), pmPlaying);
    ASSERT_TRUE(api.Pause(h));
    control.OpenGate();
    ASSERT_TRUE(WaitForEnd());
    // In sink.actions 1 stands for the output being opened and 0 for its being closed.
    EXPECT_EQ(sink.actions, (std::vector<int>{1, 0})) << "drained and closed";
    EXPECT_EQ(api.LastError(h), errNone);
    // The module stops the reader from within the callback that brought the end.
    EXPECT_EQ(control.Snapshot().stopsInside, 1);
}

// A failure ends in pmOpened; a reader that tells of damaged or missing data
// (a file that breaks off before its stated length) is an input error.
TEST_F(ScriptedReader, FailureStatusesEndInOpenedWithTheirError) {
    struct Case {
        std::uint32_t status;
        wma::HResult result;
        std::int32_t error;
    };
    // The result sent along decides the error, not the status alone: status 0 with kOk is
    // errInternal, the same status with kInvalidData is errInput.
    const Case cases[] = {
        {0, wma::kOk, errInternal},          {6, wma::kOk, errInternal},   {7, wma::kFail, errInternal},
        {0, wma::kInvalidData, errInput},    {6, wma::kInvalidData, errInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " with " << c.result);
        // The first round closes before the test has opened anything, so DmClose has to answer
        // true then as well.
        ASSERT_TRUE(api.Close(h));
        sink.actions.clear();
        sink.blocks.clear();
        Step failure = Status(c.status);
        failure.result = c.result;
        Steps({Block(), failure});
        Ready();
        ASSERT_TRUE(api.Play(h));
        EXPECT_EQ(WaitUntilStopped(), pmOpened);
        EXPECT_EQ(api.LastError(h), c.error);
        EXPECT_EQ(sink.actions, (std::vector<int>{1, 0}));
        EXPECT_EQ(sink.BlockCount(), 1u) << "the block before the failure is delivered";
    }
}

// A pause standing from the last playback holds the first block of the next;
// the end limit is judged when the block may play, so a limit lifted or set
// while it is held counts.
TEST_F(ScriptedReader, AnEndLimitChangedWhileTheFirstBlockIsHeldCountsWhenItMayPlay) {
    struct Case {
        const char* what;
        std::uint32_t limitAtPlay;    // ms, 0: none
        std::uint32_t limitWhileHeld;
        bool ends;                    // with nothing written; else three blocks go out
    };
    const Case cases[] = {
        {"lifted", 10, 0, false},
        {"set", 0, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(api.Close(h));
        {
            std::lock_guard lock(control.mutex);
            // The counts would otherwise run on from the round before, and WaitForSamples(1) would
            // return at once. The file is closed by now, so no reader is writing to the record.
            control.record = scripted::Record{};
        }
        // The steps are not rewound by a stop: the first playback takes one block and waits at the
        // gate, the second goes on with the three blocks behind it.
        Steps({Block(), Gate(), Block(), Block(), Block(), Gate()});
        Ready();
        ASSERT_TRUE(api.SetLimits(h, 0, 0));
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(WaitForSamples(1));
        ASSERT_TRUE(api.Pause(h));
        ASSERT_TRUE(api.Stop(h));  // the pause stands
        sink.blocks.clear();
        sink.actions.clear();
        // Stop leaves the file in pmOpened, so the stream has to be initialised again before the
        // next Play.
        ASSERT_TRUE(api.InitStream(h));
        ASSERT_TRUE(api.SetLimits(h, 0, c.limitAtPlay));
        ASSERT_TRUE(api.Play(h));
        // The first playback's block is the one already counted; the second to enter is the first
        // of this playback, held by the pause that outlived the stop.
        ASSERT_TRUE(WaitForEntered(2));  // held
        ASSERT_TRUE(api.SetLimits(h, 0, c.limitWhileHeld));
        ASSERT_TRUE(api.Resume(h));
        // With a limit of 10 ms even the first block, which ends at 46 ms, goes too far, so the
        // playback ends with nothing written.
        if (c.ends) {
            EXPECT_TRUE(WaitForEnd());
            EXPECT_EQ(sink.BlockCount(), 0u);
            EXPECT_EQ(sink.actions, (std::vector<int>{1, 0}));
        } else {
            // Four results are the first playback's block and the three of this one; sink.blocks
            // was cleared in between and so holds three.
            ASSERT_TRUE(WaitForSamples(4));
            EXPECT_EQ(sink.BlockCount(), 3u);
            EXPECT_EQ(api.GetPlayerMode(h), pmPlaying);
            ASSERT_TRUE(api.Stop(h));
        }
    }
}

TEST_F(ScriptedReader, ABlockTheOutputRefusesIsAnsweredWithFailureAndChangesNoMode) {
    // The sink takes one block, refuses the second and takes the third, as the three results below
    // show.
    sink.refuseDataAfter = 1;
    Steps({Block(), Block(), Block(), Gate()});
    Ready();
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForSamples(3));
    EXPECT_EQ(control.Snapshot().sampleResults, (std::vector<wma::HResult>{wma::kOk, wma::kFail, wma::kOk}));
    EXPECT_EQ(api.GetPlayerMode(h), pmPlaying);
    // The error stays readable although the block after the refused one went out well.
    EXPECT_EQ(api.LastError(h), errOutput);
    ASSERT_TRUE(api.Stop(h));
}

// The position counts bytes: 100 blocks of 46.44 ms are 4643 ms (4600 if
// each counted its whole milliseconds), and the end limit stops the reader
// from inside its own callback.
TEST_F(ScriptedReader, PositionFromBytesAndTheEndLimitStopsFromInside) {
    auto steps = Blocks(100);
    // The gate fixes the position at exactly 100 blocks: 819200 bytes are 4643.99 ms, cut to 4643.
    steps.push_back(Gate());
    Steps(steps);
    Ready();
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForSamples(100));
    EXPECT_EQ(api.GetPos(h), 4643);
    ASSERT_TRUE(api.Stop(h));

    ASSERT_TRUE(api.Close(h));
    sink.blocks.clear();
    Steps(Blocks(20));
    Ready();
    ASSERT_TRUE(api.SetLimits(h, 0, 100));
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(sink.BlockCount(), 2u) << "92.9 ms fit, the third block ends at 139 ms";
    // Gives a reader that was not stopped the time to deliver more of its 20 blocks, which the
    // count below would show.
    std::this_thread::sleep_for(50ms);
    const auto record = control.Snapshot();
    // The record was not replaced between the files, so it still has the first file's 100 results.
    // The second adds three: two blocks written and the one that met the limit.
    EXPECT_EQ(record.sampleResults.size(), 100u + 3u) << "nothing after the stop";
    // Only the end limit stops from inside; the Stop that ended the first playback came from the
    // test's own thread.
    EXPECT_EQ(record.stopsInside, 1);
}

TEST_F(ScriptedReader, AFormatOfNoBytesPerSecondKeepsThePositionAndNeverDivides) {
    // No channels make no bytes per second, so neither a position nor the end limit can be worked
    // out from the bytes.
    script().format = scripted::CdFormat(0, 44100, 16);
    Steps({Block(), Block(), Gate()});
    ASSERT_TRUE(api.SetOutputMode(h, 7));
    OpenFile("scripted.wma");
    // The position stays at the start limit of 1500 ms. The end limit of 2000 is thus not reached,
    // and the playback goes on.
    ASSERT_TRUE(api.SetLimits(h, 1500, 2000));
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForSamples(2));
    EXPECT_EQ(api.GetPos(h), 1500);
    EXPECT_EQ(api.GetPlayerMode(h), pmPlaying);
    ASSERT_TRUE(api.Stop(h));
}

// Each decoy carries a value of its own, so a wrong pick shows in the result: a size of 7 or 9000
// instead of 5000, or a file that can be positioned because Seekable was taken from the number 1.
TEST_F(ScriptedReader, AttributeWalkTakesExactNamesOfTheirTypeAndKeepsWhatANewFileLacks) {
    script().attributes = {
        scripted::Number(u"Duration", 5000),
        scripted::Text(u"Duration", u"7"),            // the wrong type
        scripted::Number(u"duration", 9000),          // another name
        scripted::Number(u"Seekable", 1, wma::kTypeNumber),
        scripted::Number(u"Seekable", 0, wma::kTypeBoolean),
        scripted::Number(u"Bitrate", 128000),
        scripted::Text(u"Title", u"T\u00EFtle"),
        scripted::Text(u"WM/Year", u"1999"),
    };
    // An attribute answered with kNotImplemented is passed over. It is put in second place so that
    // the values checked below lie behind it, except the Duration in front.
    scripted::Attribute missing = scripted::Number(u"Author", 0);
    missing.result = wma::kNotImplemented;
    script().attributes.insert(script().attributes.begin() + 1, missing);
    OpenFile("first.wma");
    EXPECT_EQ(api.GetSize(h), 5000);
    EXPECT_FALSE(api.CanSetPos(h));
    DmFormatInfo16 info{};
    std::uint32_t size = sizeof info;
    ASSERT_TRUE(api.GetInfo1(h, &info, &size));
    EXPECT_EQ(info.BitRate, 128000u);
    // Texts come from the reader in UTF-16 and are handed out in UTF-8: U+00EF becomes the two
    // bytes C3 AF.
    EXPECT_STREQ(TextInfo()->Title, "T\xC3\xAFtle");
    EXPECT_STREQ(TextInfo()->Year, "1999");
    // The reader records the buffer sizes it is offered. If the module passed on the lengths left
    // by the attribute before, a later, longer name or text would find too little room.
    for (const auto& [name, value] : control.Snapshot().capacities) {
        EXPECT_EQ(name, 1024u) << "capacities set anew for every attribute";
        EXPECT_EQ(value, 512u);
    }

    // A file without these attributes keeps the earlier file's values.
    ASSERT_TRUE(api.Close(h));
    script().attributes = {scripted::Text(u"Title", u"Second")};
    OpenFile("second.wma");
    EXPECT_EQ(api.GetSize(h), 5000);
    EXPECT_FALSE(api.CanSetPos(h));
    EXPECT_STREQ(TextInfo()->Title, "Second");
    EXPECT_STREQ(TextInfo()->Year, "") << "texts are cleared by DmOpen";
}

TEST_F(ScriptedReader, ReaderRefusalsAtOpenAndInitStream) {
    struct Case {
        const char* what;
        // Spoils one answer in an otherwise working script, so that each case tests a single
        // refusal.
        std::function<void(scripted::Script&)> spoil;
        // Tells which call must fail: Open, which leaves pmClosed, or InitStream, which leaves
        // pmOpened.
        bool atOpen;
    };
    const Case cases[] = {
        {"open", [](scripted::Script& s) { s.openResult = wma::kInvalidData; }, true},
        {"count", [](scripted::Script& s) { s.countResult = wma::kFail; }, false},
        {"attribute",
         [](scripted::Script& s) {
             s.attributes.push_back(scripted::Number(u"Bitrate", 1));
             // Any attribute may be missing, but a plain failure while reading one makes
             // InitStream fail, unlike the kNotImplemented in the attribute walk above.
             s.attributes.back().result = wma::kFail;
         },
         false},
        {"format", [](scripted::Script& s) { s.formatResult = wma::kFail; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(api.Close(h));
        // A new script drops the fault of the case before; the format then has to be set again.
        script() = scripted::Script{};
        script().format = scripted::CdFormat();
        c.spoil(script());
        ASSERT_TRUE(api.SetInputName(h, "x.wma"));
        if (c.atOpen) {
            EXPECT_FALSE(api.Open(h));
            EXPECT_EQ(api.GetPlayerMode(h), pmClosed);
        } else {
            ASSERT_TRUE(api.Open(h));
            EXPECT_FALSE(api.InitStream(h));
            EXPECT_EQ(api.GetPlayerMode(h), pmOpened);
        }
        EXPECT_EQ(api.LastError(h), errInput);
    }
}

TEST_F(ScriptedReader, APlayThatCannotPositionOrStartTheReaderClosesTheOutputAgain) {
    script().seek = [](std::uint32_t) { return wma::kFail; };
    Ready();
    ASSERT_TRUE(api.SetLimits(h, 2000, 0));
    EXPECT_FALSE(api.Play(h));
    EXPECT_EQ(api.LastError(h), errInput);
    EXPECT_EQ(api.GetPlayerMode(h), pmReady);
    EXPECT_EQ(sink.actions, (std::vector<int>{1, 0}));
    // The refused start limit is followed by a second try at 0. Play fails only when that is
    // refused too.
    EXPECT_EQ(control.Snapshot().seeks, (std::vector<std::uint32_t>{2000, 0}));

    ASSERT_TRUE(api.Close(h));
    sink.actions.clear();
    // The hook outlives Close, so it is removed to leave the start as the one thing refused.
    script().seek = nullptr;
    script().start = [](int) { return wma::kFail; };
    Ready();
    EXPECT_FALSE(api.Play(h));
    EXPECT_EQ(api.LastError(h), errInput);
    EXPECT_EQ(api.GetPlayerMode(h), pmReady);
    EXPECT_EQ(sink.actions, (std::vector<int>{1, 0}));
}

TEST_F(ScriptedReader, AStartTheReaderRefusesPlaysFromZero) {
    script().seek = [](std::uint32_t ms) { return ms == 0 ? wma::kOk : wma::kFail; };
    Steps({Block(), Gate()});
    Ready();
    ASSERT_TRUE(api.SetLimits(h, 2000, 0));
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForSamples(1));
    // One block counted from the refused 2000 ms would give 2046.
    EXPECT_EQ(api.GetPos(h), 46) << "counted from 0";
    EXPECT_EQ(control.Snapshot().seeks, (std::vector<std::uint32_t>{2000, 0}));
    ASSERT_TRUE(api.Stop(h));
}

// A block held by a pause is let go before the reader is stopped, so a
// reader whose stop waits for its callback does not hang the seek.
TEST_F(ScriptedReader, SetPosWhilePausedReleasesTheHeldBlock) {
    // The gate after the held block keeps the reader from going on before
    // the stop reaches it.
    Steps({Block(), Gate(), Block(), Gate(), Block(), Block()});
    // OpenGate is called once, for the first gate. The second gate is ended by the seek's stop,
    // and the two blocks behind it have no gate between them: after the seek, the pause alone
    // holds the reader.
    Ready();
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForSamples(1));
    ASSERT_TRUE(api.Pause(h));
    control.OpenGate();
    ASSERT_TRUE(WaitForEntered(2));  // the second block is held by the pause
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(api.SetPos(h, 1000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(api.GetPlayerMode(h), pmPaused);
    EXPECT_GE(control.Snapshot().stopsOutside, 1);
    EXPECT_EQ(control.Snapshot().seeks.back(), 1000u);
    // The reader goes on from the seek; its first block counts from 1000 ms
    // and waits for the resume.
    ASSERT_TRUE(control.WaitFor([](const scripted::Record& r) { return r.starts == 2 && r.enteredSinceStart >= 1; }));
    // The reader records a block as entered before the module has counted it, so the position is
    // polled for a while instead of being read once.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (api.GetPos(h) != 1046 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(api.GetPos(h), 1046);
    // Were the block not held, the next would follow at once and move the position to 1092.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(api.GetPos(h), 1046) << "held";
    ASSERT_TRUE(api.Stop(h));
}

// Between the held block let go and the reader's stop, a reader may run on
// to its end: the seek still owns the playback, which goes on from 1000 ms.
TEST_F(ScriptedReader, AReaderThatRunsToItsEndDuringASeekDoesNotEndThePlayback) {
    // After it is told to stop, the reader still takes two steps, here the block and the end
    // status that follow the held block.
    script().stepsAfterStop = 2;
    Steps({Block(), Gate(), Block(), Block(), Status(3), Gate(), Block(), Gate()});
    Ready();
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForSamples(1));
    ASSERT_TRUE(api.Pause(h));
    control.OpenGate();
    ASSERT_TRUE(WaitForEntered(2));
    EXPECT_TRUE(api.SetPos(h, 1000));
    EXPECT_EQ(api.GetPlayerMode(h), pmPaused);
    ASSERT_TRUE(api.Resume(h));
    // The four are the first block, the held one, the one the reader ran on with and the first
    // after the seek. Only the last counts towards 1046.
    ASSERT_TRUE(WaitForSamples(4));
    EXPECT_EQ(api.GetPos(h), 1046);
    EXPECT_EQ(api.GetPlayerMode(h), pmPlaying);
    EXPECT_EQ(sink.actions, (std::vector<int>{1})) << "the output stays open";
    ASSERT_TRUE(api.Stop(h));
}

TEST_F(ScriptedReader, ASeekTheReaderRefusesStillAnswersTrueAndCountsOn) {
    script().seek = [](std::uint32_t ms) { return ms == 0 ? wma::kOk : wma::kFail; };
    Steps({Block(), Block(), Gate(), Block(), Gate()});
    Ready();
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForSamples(2));  // then the reader waits at the gate
    EXPECT_EQ(api.GetPos(h), 92);
    EXPECT_TRUE(api.SetPos(h, 3000));
    ASSERT_TRUE(WaitForSamples(3));  // then the reader waits at the last gate
    // The bytes of the first two blocks are kept: three blocks are 139.3 ms, while adding 46 to
    // the 92 shown before would give 138.
    EXPECT_EQ(api.GetPos(h), 139) << "counting on from the old place";
    EXPECT_EQ(api.GetPlayerMode(h), pmPlaying);
    ASSERT_TRUE(api.Stop(h));
}

TEST_F(ScriptedReader, AReaderThatCannotStartAgainAfterASeekEndsThePlayback) {
    // The hook gets the number of the start, from 0: the one made by Play succeeds, the one after
    // the seek fails.
    script().start = [](int number) { return number == 0 ? wma::kOk : wma::kFail; };
    Steps({Block(), Gate()});
    Ready();
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForSamples(1));
    // SetPos answers true even so; the failure shows in the mode and in LastError.
    EXPECT_TRUE(api.SetPos(h, 100));
    EXPECT_EQ(api.GetPlayerMode(h), pmOpened) << "not left playing nothing";
    EXPECT_EQ(api.LastError(h), errInput);
    EXPECT_EQ(sink.actions, (std::vector<int>{1, 0}));
}

TEST_F(ScriptedReader, StopCloseAndDeInitWhileABlockIsHeldEndAtOnce) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            ASSERT_TRUE(api.Close(h));
        }
        // There are no gates in this script, so the pause is what keeps the reader from running
        // through its blocks.
        Steps(Blocks(50));
        Ready();
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(WaitForSamples(1));
        ASSERT_TRUE(api.Pause(h));
        // Leaves the reader time to bring the next block and be held in it.
        std::this_thread::sleep_for(100ms);
        const auto start = std::chrono::steady_clock::now();
        if (round == 0) {
            EXPECT_TRUE(api.Stop(h));
            EXPECT_EQ(api.GetPlayerMode(h), pmOpened);
        } else if (round == 1) {
            EXPECT_TRUE(api.Close(h));
            EXPECT_EQ(api.GetPlayerMode(h), pmClosed);
            // Opened again so that the next round begins with a file to close, as the others do.
            ASSERT_TRUE(api.Open(h));
        } else {
            EXPECT_TRUE(api.DeInitModule(h));
            // The handle is gone after DeInitModule and must not reach TearDown, which then still
            // checks that the reader was released.
            h = nullptr;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
}

}  // namespace
