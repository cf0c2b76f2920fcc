// The player's pieces that a terminal run cannot pin down: the status line in
// every width, keys split across reads, and text from files made printable.
#include <gtest/gtest.h>

#include "keys.h"
#include "printable_text.h"
#include "status_line.h"

using namespace dmplay;

namespace {

TEST(StatusLine, NeverWrapsTheTerminal) {
    PlaybackStatus status;
    status.module = "A module with a very long name indeed";
    status.positionMs = 3'725'300;  // 1:02:05.3
    status.durationMs = 7'200'000;
    status.volumePercent = 100;
    status.paused = true;
    for (int columns : {200, 80, 60, 40, 20, 2, 1}) {
        SCOPED_TRACE(columns);
        const std::string line = StatusLine(status, columns);
        // One column stays free, as filling the last one can make a terminal wrap. At 80 columns
        // 79 characters may be used; at 1 the line must be empty.
        EXPECT_LE(static_cast<int>(line.size()), std::max(columns - 1, 0));
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    // Exactly 39 characters: the module name and the bar give way first, while times, volume and
    // state stay.
    EXPECT_EQ(StatusLine(status, 40), "1:02:05.3 / 2:00:00.0  vol 100%  PAUSED");
    const std::string wide = StatusLine(status, 80);
    // Exactly 79 characters, with the name cut to fit. 3,725,300 of 7,200,000 ms is about 52 %,
    // which fills 10 of the bar's 20 places.
    EXPECT_EQ(wide, "A module with a  1:02:05.3 / 2:00:00.0 [##########----------]  vol 100%  PAUSED");
}

TEST(StatusLine, LeavesOutWhatItDoesNotKnow) {
    PlaybackStatus status;
    status.module = "m";
    status.positionMs = 65'000;
    // Without a duration there is no bar, and a volume that was not set is left out as well.
    EXPECT_EQ(StatusLine(status, 80), "m  1:05.0 / --:--");
}

TEST(Keys, SequencesSplitAcrossReadsStillDecode) {
    // The arrows come in both the "[" and the "O" form, and one carries a modifier (1;5) yet means
    // the same as the plain key. The "x" and the unfinished escape at the end yield no command.
    const std::string all = std::string(" +-=nq") + "\033[C" + "\033[D" + "\033OA" + "\033[B" + "\033[1;5C" + "x\033";
    const std::vector<KeyCommand> expected = {
        KeyCommand::PauseResume, KeyCommand::VolumeUp,  KeyCommand::VolumeDown,  KeyCommand::VolumeUp,
        KeyCommand::NextFile,    KeyCommand::Quit,      KeyCommand::SeekAhead,   KeyCommand::SeekBack,
        KeyCommand::SeekFarAhead, KeyCommand::SeekFarBack, KeyCommand::SeekAhead,
    };
    // Pieces of one byte cut every sequence at every place, so the decoder has to carry its state
    // from one Feed to the next.
    for (std::size_t piece : {all.size(), std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        SCOPED_TRACE(piece);
        KeyDecoder decoder;
        std::vector<KeyCommand> got;
        for (std::size_t at = 0; at < all.size(); at += piece) {
            for (auto key : decoder.Feed(std::string_view(all).substr(at, piece))) got.push_back(key);
        }
        EXPECT_EQ(got, expected);
    }
    KeyDecoder decoder;
    EXPECT_EQ(decoder.Feed("\033q").size(), 1u) << "a lone escape does not swallow the next key";
}

TEST(PrintableText, ControlCharactersCannotReachTheTerminal) {
    EXPECT_EQ(PrintableText("Caf\xC3\xA9 \xC5\x9B"), "Caf\xC3\xA9 \xC5\x9B");  // UTF-8 stays
    // Each control byte becomes one question mark. The "[2J" left over is plain text without its
    // escape.
    EXPECT_EQ(PrintableText("a\033[2Jb\x07\x7F"), "a?[2Jb??");
    // Two bytes form this one character and give one question mark. The literal is split because
    // "31" would otherwise be read as part of the hex escape.
    EXPECT_EQ(PrintableText("x\xC2\x9B" "31m"), "x?31m");  // C1 introducer in UTF-8
}

}  // namespace
