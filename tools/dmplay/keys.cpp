#include "keys.h"

#include <optional>

namespace dmplay {

namespace {

constexpr char kEscape = '\033';

std::optional<KeyCommand> PlainKey(char c) {
    switch (c) {
        case ' ': return KeyCommand::PauseResume;
        case '+':
        case '=': return KeyCommand::VolumeUp;  // '=' is '+' without shift
        case '-': return KeyCommand::VolumeDown;
        case 'n':
        case 'N': return KeyCommand::NextFile;
        case 'q':
        case 'Q': return KeyCommand::Quit;
        default: return std::nullopt;
    }
}

std::optional<KeyCommand> ArrowKey(char final) {
    switch (final) {
        case 'A': return KeyCommand::SeekFarAhead;
        case 'B': return KeyCommand::SeekFarBack;
        case 'C': return KeyCommand::SeekAhead;
        case 'D': return KeyCommand::SeekBack;
        default: return std::nullopt;
    }
}

// Parameter and intermediate bytes of a control sequence ("\033[1;5C").
bool InsideSequence(char c) { return c >= 0x20 && c <= 0x3F; }

}  // namespace

std::vector<KeyCommand> KeyDecoder::Feed(std::string_view bytes) {
    std::vector<KeyCommand> commands;
    for (const char c : bytes) {
        if (pending_.empty()) {
            if (c == kEscape) {
                pending_ += c;
            } else if (const auto key = PlainKey(c)) {
                commands.push_back(*key);
            }
            continue;
        }
        if (pending_.size() == 1) {
            // After ESC: '[' or 'O' opens a sequence; anything else was a lone ESC.
            if (c == '[' || c == 'O') {
                pending_ += c;
                continue;
            }
            pending_.clear();
            if (c == kEscape) {
                pending_ += c;
            } else if (const auto key = PlainKey(c)) {
                commands.push_back(*key);
            }
            continue;
        }
        if (InsideSequence(c) && pending_.size() < 16) {
            pending_ += c;
            continue;
        }
        pending_.clear();
        if (const auto key = ArrowKey(c)) commands.push_back(*key);
    }
    return commands;
}

}  // namespace dmplay
