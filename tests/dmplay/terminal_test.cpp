// dmplay on a terminal: a pseudo-terminal the test types into, the null
// sound device playing at real-time pace.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "child_process.h"
#include "module_api.h"
#include "ogg_fixture.h"
#include "status_output.h"
#include "temp_dir.h"

using namespace dmplay_testing;
using namespace std::chrono_literals;

namespace {

const EnvChanges kNullDevice = {"DMOD_WAVEOUT=null"};
constexpr const char* kRight = "\033[C";
constexpr const char* kLeft = "\033[D";
constexpr const char* kUp = "\033[A";
constexpr const char* kShowCursor = "\033[?25h";

// Both flags must be off here and both on in CookedMode. A terminal restored only halfway is
// neither and fails either check.
bool RawMode(const termios& mode) { return (mode.c_lflag & (ICANON | ECHO)) == 0; }
bool CookedMode(const termios& mode) { return (mode.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO); }

class DmplayOnTerminal : public ::testing::Test {
protected:
    // An Ogg Vorbis file of seconds seconds with tags, made by the real encoder.
    std::string Song(const std::string& name, std::uint32_t seconds) {
        // The title contains the file name, so a test can tell which file's tags are on the
        // screen.
        return vorbis_testing::EncodeOgg(dir_, name, vorbis_testing::ToneWav(2, 44100, seconds * 44100),
                                         {"-t", "Tone " + name, "-a", "The Tester"});
    }

    // Starts dmplay and waits until it has drawn a status line at or past fromMs.
    std::unique_ptr<PtyChild> Start(const std::vector<std::string>& args, std::int32_t fromMs = 0,
                                    unsigned short columns = 80) {
        auto child = std::make_unique<PtyChild>(testing_support::BinPath("dmplay"), args, kNullDevice, columns);
        // Even the default of 0 waits for a first status line, as LastPosition gives -1 before one
        // is drawn. A failed wait is recorded but the child is still returned, since a fatal
        // assertion cannot be used in a function that returns a value.
        EXPECT_TRUE(child->ReadUntil([&](const std::string& out) { return LastPosition(out) >= fromMs; }))
            << child->output();
        return child;
    }

    // The output since the last status line drawn: what stays on the screen.
    static std::string AfterLastStatus(const std::string& output) {
        const std::string last = LastStatus(output);
        // Searches from the back because the same text may have been drawn several times, for
        // example while paused.
        const std::size_t at = output.rfind(last);
        return at == std::string::npos ? output : output.substr(at + last.size());
    }

    testing_support::TempDir dir_;
};

TEST_F(DmplayOnTerminal, StatusLineShowsTheFileAndAdvancesInRealTime) {
    const std::string song = Song("song.ogg", 8);
    // Waiting for 200 ms of playback leaves the start-up out of the measurement below.
    auto child = Start({song}, 200);
    const std::int32_t first = LastPosition(child->output());
    const auto start = std::chrono::steady_clock::now();
    child->ReadFor(1200ms);
    // The time is measured rather than taken as 1200 ms, because a busy machine may make the wait
    // longer.
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                 start).count();
    const std::int32_t later = LastPosition(child->output());
    // Real time: neither stuck nor racing ahead of the clock.
    EXPECT_GT(later - first, elapsedMs / 2) << child->output();
    // With 1200 ms elapsed the position must have moved by more than 600 and less than 2000 ms.
    // The fixed 200 ms allows for status lines that lag behind the sound.
    EXPECT_LT(later - first, elapsedMs * 3 / 2 + 200) << child->output();

    const std::string& out = child->output();
    EXPECT_NE(out.find(song + " (Ogg Vorbis Audio)"), std::string::npos) << out;
    EXPECT_NE(out.find("Title:    Tone song.ogg"), std::string::npos) << out;
    EXPECT_NE(out.find("Author:   The Tester"), std::string::npos) << out;
    const std::string status = LastStatus(out);
    EXPECT_NE(status.find("Ogg Vorbis Audio"), std::string::npos) << status;
    EXPECT_NE(status.find(" / 0:08.0 ["), std::string::npos) << status;
    EXPECT_NE(status.find("vol 100%"), std::string::npos) << status;
    // One less than the 80 columns of the terminal, so that no redraw wraps onto a second row.
    for (const auto& line : StatusLines(out)) EXPECT_LE(line.size(), 79u) << line;
    EXPECT_TRUE(RawMode(child->Mode()));
    child->Type("q");
    ASSERT_TRUE(child->WaitForExit());
}

TEST_F(DmplayOnTerminal, SpacePausesAndResumes) {
    auto child = Start({Song("song.ogg", 8)}, 300);
    child->Type(" ");
    ASSERT_TRUE(child->ReadUntil([](const std::string& out) { return LastStatus(out).find("PAUSED") != std::string::npos; }, 2s))
        << child->output();
    child->ReadFor(300ms);  // a block under way when the pause came may still count
    const std::int32_t paused = LastPosition(child->output());
    // Output is read all through the pause, so a position that still crept on would be seen.
    child->ReadFor(700ms);
    EXPECT_EQ(LastPosition(child->output()), paused) << "the position moved while paused";
    EXPECT_NE(LastStatus(child->output()).find("PAUSED"), std::string::npos);

    child->Type(" ");
    EXPECT_TRUE(child->ReadUntil(
        [&](const std::string& out) {
            // PAUSED disappearing is not enough: the position must also move on by more than 300
            // ms, which shows that the sound runs again.
            return LastStatus(out).find("PAUSED") == std::string::npos && LastPosition(out) > paused + 300;
        },
        3s))
        << child->output();
    child->Type("q");
    ASSERT_TRUE(child->WaitForExit());
}

TEST_F(DmplayOnTerminal, ArrowsSeekAndSeekingPastTheEndEndsTheFile) {
    // Ten seconds leave room for a step forward and back without reaching the end.
    auto child = Start({Song("song.ogg", 10)}, 200);
    const std::int32_t before = LastPosition(child->output());
    child->Type(kRight);
    // From 200 ms this waits for 4700 ms within two seconds, which playing alone cannot reach.
    ASSERT_TRUE(child->ReadUntil([&](const std::string& out) { return LastPosition(out) >= before + 4500; }, 2s))
        << child->output();
    const std::int32_t ahead = LastPosition(child->output());
    // From the same 200 ms the position must stay below 7200: one key press makes one step.
    EXPECT_LT(ahead, before + 7000);
    child->Type(kLeft);
    // Less than the full step back is asked for, as playback goes on meanwhile. From 5300 ms the
    // position must fall to 2300 or lower.
    EXPECT_TRUE(child->ReadUntil([&](const std::string& out) { return LastPosition(out) <= ahead - 3000; }, 2s))
        << child->output();

    child->Type(kUp);  // 60 s ahead of a 10 s file
    // Several seconds of the song are left at this point, so an end within two seconds can only
    // come from the seek.
    const auto status = child->WaitForExit(2s);
    ASSERT_TRUE(status) << child->output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST_F(DmplayOnTerminal, VolumeKeysAndNextFile) {
    const std::string first = Song("first.ogg", 8);
    const std::string second = Song("second.ogg", 8);
    auto child = Start({first, second}, 100);
    child->Type("-");
    EXPECT_TRUE(child->ReadUntil([](const std::string& out) { return LastStatus(out).find("vol 95%") != std::string::npos; }, 2s))
        << child->output();
    // The first key goes from 95 to 100, the second has nowhere to go.
    child->Type("++");  // no further than full
    EXPECT_TRUE(child->ReadUntil([](const std::string& out) { return LastStatus(out).find("vol 100%") != std::string::npos; }, 2s))
        << child->output();
    // One step down must show 95 again. A level that had secretly counted on to 105 would show 100
    // here.
    child->Type("-");
    EXPECT_TRUE(child->ReadUntil([](const std::string& out) { return LastStatus(out).find("vol 95%") != std::string::npos; }, 2s));

    child->Type("n");
    // The name followed by " (" is the heading printed when a file starts, so this waits for the
    // second file itself.
    EXPECT_TRUE(child->ReadUntil([&](const std::string& out) { return out.find(second + " (") != std::string::npos; }, 2s))
        << child->output();
    // The chosen level holds for the next file.
    EXPECT_TRUE(child->ReadUntil(
        [&](const std::string& out) {
            // Only output from the second heading on is examined; the first file's lines also show
            // 95 % and would satisfy the check.
            const std::string tail = out.substr(out.find(second + " ("));
            return LastStatus(tail).find("vol 95%") != std::string::npos;
        },
        2s))
        << child->output();
    child->Type("q");
    ASSERT_TRUE(child->WaitForExit());
}

TEST_F(DmplayOnTerminal, QuitEndsAtOnceAndLeavesTheTerminalAsItWas) {
    auto child = Start({Song("song.ogg", 8)}, 200);
    // Establishes that the mode was changed at all. Otherwise the check for a restored terminal
    // would prove nothing.
    ASSERT_TRUE(RawMode(child->Mode()));
    const auto asked = std::chrono::steady_clock::now();
    child->Type("q");
    const auto status = child->WaitForExit(2s);
    ASSERT_TRUE(status);
    // Far less than the rest of the eight-second song, so the player did not just play to its end.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1500ms);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    // Read through the test's own slave descriptor, which still works now that the program is
    // gone.
    EXPECT_TRUE(CookedMode(child->Mode()));
    // The status line erased, the cursor back, and nothing drawn after.
    std::string tail = AfterLastStatus(child->output());
    // The erase must come first, so that no status line is left in front of the shell's prompt.
    EXPECT_TRUE(tail.starts_with("\r\033[K")) << testing::PrintToString(tail);
    EXPECT_NE(tail.find(kShowCursor), std::string::npos);
    // Takes out each sequence that may follow the last status line. Whatever remains is stray
    // output, and the text must end up empty.
    for (const std::string erased : {"\r", "\033[K", kShowCursor}) {
        for (auto at = tail.find(erased); at != std::string::npos; at = tail.find(erased)) tail.erase(at, erased.size());
    }
    EXPECT_EQ(tail, "");
}

TEST_F(DmplayOnTerminal, SignalsThatEndThePlayerRestoreTheTerminal) {
    const std::string song = Song("song.ogg", 8);
    struct Case {
        const char* name;
        int signal;
        bool typed;  // Ctrl-C typed on the terminal rather than sent
    };
    // An interrupt from the keyboard, a polite request to end, and two crashes. The last two
    // matter because normal clean-up code does not run for them.
    for (const Case& c : {Case{"Ctrl-C", SIGINT, true}, Case{"kill", SIGTERM, false},
                          Case{"crash", SIGSEGV, false}, Case{"abort", SIGABRT, false}}) {
        SCOPED_TRACE(c.name);
        auto child = Start({song}, 100);
        // A signal that came before the terminal was changed would pass the test without restoring
        // anything.
        ASSERT_TRUE(RawMode(child->Mode()));
        if (c.typed) {
            // The typed byte passes through the terminal, so this also depends on it being the
            // program's controlling terminal; the other signals go straight to the process.
            child->Type("\x03");
        } else {
            ::kill(child->pid(), c.signal);
        }
        const auto status = child->WaitForExit(3s);
        ASSERT_TRUE(status);
        // The program must die of the signal itself. Restoring the terminal and then exiting with
        // a code would hide from a shell or script how it ended.
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << *status;
        EXPECT_TRUE(CookedMode(child->Mode()));
        // Looked for only after the last status line, so a cursor sequence from earlier in the run
        // does not count.
        EXPECT_NE(AfterLastStatus(child->output()).find(kShowCursor), std::string::npos);
    }
}

}  // namespace
