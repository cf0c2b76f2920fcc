/*
 * Turns a player's settings into name=value text and back, driven by one table that pairs each
 * property's name with a saver and a parser. Saving walks the table in its order and joins the
 * lines. Restoring takes two passes: each line is first parsed into a deferred setter call, and
 * only when the whole text has parsed do those calls run on the player. Both directions use the
 * player's public getters and setters, so a loaded module may be asked for a text or may refuse a
 * value.
 */
#include "player_persistence.h"

#include <array>
#include <charconv>
#include <functional>
#include <stdexcept>
#include <vector>

namespace player {

namespace {

using Apply = std::function<void(TVxPlayer&)>;

// One table row. parse gets no player: it checks the value and returns a closure holding the
// converted result, so that checking can finish for the whole text before the first setter runs.
struct PersistedProperty {
    const char* name;
    std::function<std::string(const TVxPlayer&)> save;
    // Parses a value into the write it stands for; throws on a bad value.
    std::function<Apply(std::string_view)> parse;
};

[[noreturn]] void BadValue(std::string_view value) {
    throw std::invalid_argument("bad value \"" + std::string(value) + "\"");
}

// Keeps a text on one line, since restoring splits at raw line feeds. The backslash is doubled as
// well: C:\new becomes C:\\new, and its \n is not read back as a line feed.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash at the very end gives '\0' here and is refused by the default case, like an
        // unknown escape such as \d.
        const char next = i + 1 < text.size() ? text[++i] : '\0';
        switch (next) {
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            default: BadValue(text);
        }
    }
    return out;
}

// The number must fill the whole value: from_chars stops early at "12x", so end falls short and
// the value is refused. Empty text, a leading space or plus sign, and 2147483648, which overflows
// 32 bits, are refused too.
std::int32_t ParseInt(std::string_view value) {
    std::int32_t result = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (error != std::errc{} || end != value.data() + value.size()) BadValue(value);
    return result;
}

// A value written as one of a fixed list of names, the list index its value.
template <typename T, std::size_t N>
PersistedProperty NamedProperty(const char* name, const std::array<const char*, N>& names, T (TVxPlayer::*get)() const,
                                void (TVxPlayer::*set)(T)) {
    return {name,
            [=](const TVxPlayer& p) {
                const auto index = static_cast<std::size_t>((p.*get)());
                // The bound check keeps a value outside the list from indexing past the array; it
                // is saved as empty text. A negative value counts as outside, because the cast to
                // size_t makes it huge.
                return std::string(index < N ? names[index] : "");
            },
            [=](std::string_view value) -> Apply {
                for (std::size_t i = 0; i < N; ++i) {
                    // The match is exact and case-sensitive, and the position becomes the value:
                    // "omFile" is found at index 1 and is set as static_cast<T>(1).
                    if (value == names[i]) return [=](TVxPlayer& p) { (p.*set)(static_cast<T>(i)); };
                }
                BadValue(value);
            }};
}

PersistedProperty IntProperty(const char* name, std::int32_t (TVxPlayer::*get)() const,
                              void (TVxPlayer::*set)(std::int32_t)) {
    return {name, [=](const TVxPlayer& p) { return std::to_string((p.*get)()); },
            [=](std::string_view value) -> Apply {
                const std::int32_t v = ParseInt(value);
                return [=](TVxPlayer& p) { (p.*set)(v); };
            }};
}

// Get is a template parameter because the text getters differ in type: InputName returns a const
// reference, ModuleName a new string.
template <typename Get>
PersistedProperty TextProperty(const char* name, Get get, void (TVxPlayer::*set)(std::string)) {
    return {name, [=](const TVxPlayer& p) { return Escape((p.*get)()); },
            [=](std::string_view value) -> Apply {
                std::string v = Unescape(value);
                return [=](TVxPlayer& p) { (p.*set)(v); };
            }};
}

// Positions in these lists are cast to and from the property's type, so reordering a list changes
// what already saved text restores to.
constexpr std::array<const char*, 2> kInputModeNames{"imFile", "imCallback"};
constexpr std::array<const char*, 4> kOutputModeNames{"omMMSystem", "omFile", "omDirectSound", "omCallback"};
constexpr std::array<const char*, 2> kBooleanNames{"False", "True"};

// Row order is the order of the saved lines. ModuleName is uneven: saving asks the module for its
// name, while restoring only fills a stored text.
const std::vector<PersistedProperty>& PersistedProperties() {
    static const std::vector<PersistedProperty> properties{
        NamedProperty("InputMode", kInputModeNames, &TVxPlayer::InputMode, &TVxPlayer::SetInputMode),
        TextProperty("InputName", &TVxPlayer::InputName, &TVxPlayer::SetInputName),
        NamedProperty("OutputMode", kOutputModeNames, &TVxPlayer::OutputMode, &TVxPlayer::SetOutputMode),
        TextProperty("OutputName", &TVxPlayer::OutputName, &TVxPlayer::SetOutputName),
        TextProperty("PathToDLL", &TVxPlayer::PathToDLL, &TVxPlayer::SetPathToDLL),
        TextProperty("ModuleName", &TVxPlayer::ModuleName, &TVxPlayer::SetModuleName),
        IntProperty("StartPos", &TVxPlayer::StartPos, &TVxPlayer::SetStartPos),
        IntProperty("EndPos", &TVxPlayer::EndPos, &TVxPlayer::SetEndPos),
        IntProperty("Priority", &TVxPlayer::Priority, &TVxPlayer::SetPriority),
        IntProperty("BuffersCount", &TVxPlayer::BuffersCount, &TVxPlayer::SetBuffersCount),
        IntProperty("BufferSize", &TVxPlayer::BufferSize, &TVxPlayer::SetBufferSize),
        IntProperty("OutputDevNum", &TVxPlayer::OutputDevNum, &TVxPlayer::SetOutputDevNum),
        NamedProperty("UseEqualizer", kBooleanNames, &TVxPlayer::UseEqualizer, &TVxPlayer::SetUseEqualizer),
    };
    return properties;
}

// One line into the write it stands for.
Apply ParseLine(std::string_view line) {
    // Only the first "=" separates, so a value may contain more: "InputName=a=b" gives the name
    // InputName and the value "a=b". Nothing is trimmed, so a space before "=" makes the name
    // unknown.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) throw std::invalid_argument("no \"=\"");
    const std::string_view name = line.substr(0, equals);
    for (const auto& property : PersistedProperties()) {
        if (name == property.name) return property.parse(line.substr(equals + 1));
    }
    throw std::invalid_argument("unknown property \"" + std::string(name) + "\"");
}

}  // namespace

std::string SavePlayerProperties(const TVxPlayer& player) {
    std::string text;
    for (const auto& property : PersistedProperties()) {
        text += property.name;
        text += '=';
        text += property.save(player);
        text += '\n';
    }
    return text;
}

// A name that occurs twice is written twice, and the later line wins.
void RestorePlayerProperties(TVxPlayer& player, std::string_view text) {
    std::vector<Apply> writes;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Accepts CRLF line ends. No saved text loses a character here, because Escape writes a
        // carriage return inside a value as \r.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        try {
            writes.push_back(ParseLine(line));
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("player properties, line " + std::to_string(lineNumber) + ": " + e.what());
        }
    }
    // There is no rollback: when a setter throws, the writes before it stay and those after it are
    // not made.
    for (const auto& write : writes) write(player);
}

}  // namespace player
