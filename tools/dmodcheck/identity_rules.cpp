// The library itself, a fresh instance, and the three identity texts with
// their size-query protocol.
#include <cctype>
#include <cstring>
#include <sstream>

#include "session.h"
#include "text_escape.h"

namespace dmodcheck {

namespace {

// Loading and binding happen in every session; a rule with nothing more to do
// shows whether they work.
void CheckLoads(Session&) {}

void CheckNewInstance(Session& s) {
    // The second round starts after the first instance was freed, so a mode or an error code that
    // outlives its instance shows up in the new one.
    for (int round = 0; round < 2; ++round) {
        DmHandle h = s.NewInstance();
        const std::int32_t mode = s.Mode(h);
        s.Expect(mode == pmClosed, "a new instance is in " + ModeName(mode));
        const std::int32_t error = s.TakeError(h);
        s.Expect(error == errNone, "a new instance has error " + std::to_string(error) + " waiting");
        s.Expect(s.dm.DmDeInitModule(h), "DmDeInitModule answered false");
    }
}

// Lengths from 1048576 up are rejected before they are used to size a buffer, so a garbage length
// does not turn into a huge allocation.
constexpr std::uint32_t kAbsurdLength = 1u << 20;
constexpr std::size_t kGuard = 16;  // bytes past the largest size the module is told
constexpr char kUntouched = 'x';

// True when every byte from the given index on still holds the fill character; an index at the end
// of the buffer leaves nothing to check and is true as well.
bool Untouched(const std::string& buffer, std::size_t from) {
    return buffer.find_first_not_of(kUntouched, from) == std::string::npos;
}

// The size-query protocol of one text: null buffer, size 0, one short, exact,
// larger. Returns the text.
std::string CheckSizeQuery(Session& s, const Export<DmTextFn>& query) {
    std::uint32_t size = 0;
    s.Expect(!query(nullptr, &size), "a null buffer was answered true");
    // The length leaves out the closing zero, so a full copy needs length + 1 bytes.
    const std::uint32_t length = size;
    s.Require(length < kAbsurdLength, "the null-buffer query answered a length of " + std::to_string(length));
    // A nonzero size must not make the module believe there is a buffer: the answer is still
    // false, and 1000 is replaced by the length.
    size = 1000;
    s.Expect(!query(nullptr, &size) && size == length,
             "a null buffer with size 1000 was answered true or with length " + std::to_string(size));

    struct Case {
        const char* what;
        std::uint32_t size;
        bool copies;
    };
    // For a text of 5 characters the sizes are 0, 5, 6 and 21, and only the last two have room for
    // the text and its zero. For an empty text the first two cases are the same call.
    const Case cases[] = {{"size 0", 0, false},
                          {"size len (one short)", length, false},
                          {"size len + 1", length + 1, true},
                          {"size len + 16", length + 16, true}};
    std::string text;
    for (const Case& c : cases) {
        // A fresh buffer for each case, so earlier writes cannot hide or fake a result. With
        // length 5 it has 37 bytes, 16 more than the largest size told.
        std::string buffer(length + 16 + kGuard, kUntouched);
        size = c.size;
        const bool answered = query(buffer.data(), &size);
        const std::string where = std::string(" with ") + c.what;
        s.Expect(size == length,
                 "size became " + std::to_string(size) + where + " (len " + std::to_string(length) + ")");
        if (!c.copies) {
            s.Expect(!answered, "answered true" + where);
            s.Expect(Untouched(buffer, 0), "the buffer was written" + where);
            continue;
        }
        s.Expect(answered, "answered false" + where);
        if (!answered) continue;
        // The byte at length shows that the text is closed there, and strlen that no earlier zero
        // cuts it short.
        s.Expect(buffer[length] == '\0' && std::strlen(buffer.c_str()) == length,
                 "the copied text is not len characters and a zero" + where);
        // Covers the spare room inside the told size as well as the guard bytes behind it.
        s.Expect(Untouched(buffer, length + 1), "bytes after the text's zero were written" + where);
        const std::string copied = buffer.substr(0, length);
        // The first copy has nothing to be compared with; the second must equal it.
        s.Expect(text.empty() || copied == text, "the text changed between queries");
        text = copied;
    }
    // Empty also when neither of the large enough buffers was answered true.
    return text;
}

// The texts cross the interface as UTF-8; hosts print and store them as such.
void ExpectUtf8(Session& s, const std::string& text, const char* what, std::string_view allowed = "") {
    s.Expect(IsUtf8Text(text, allowed), std::string(what) + " \"" + Escaped(text) +
                                            "\" is no UTF-8 text (bytes shown as \\xNN): return UTF-8 without control characters");
}

void CheckName(Session& s) {
    const std::string text = CheckSizeQuery(s, s.dm.DmGetName);
    s.Expect(!text.empty(), "the name is empty");
    ExpectUtf8(s, text, "the name");
    s.Remark("\"" + Escaped(text) + "\"");
}

void CheckExtsQuery(Session& s) { CheckSizeQuery(s, s.dm.DmGetExts); }

// The about text may run over several lines.
void CheckAbout(Session& s) { ExpectUtf8(s, CheckSizeQuery(s, s.dm.DmGetAbout), "the about text", "\n"); }

bool IsPattern(const std::string& entry) {
    // The shortest pattern has one character after the dot, as in "*.a". "*.mp3" passes, while
    // "*." is too short and "*.tar.gz" fails at its second dot.
    if (entry.size() < 3 || entry.compare(0, 2, "*.") != 0) return false;
    for (std::size_t i = 2; i < entry.size(); ++i) {
        // isalnum is undefined for negative values, which a plain char gives for bytes above 127
        // where char is signed.
        const unsigned char c = static_cast<unsigned char>(entry[i]);
        if (!std::isalnum(c) && c != '_' && c != '-' && c != '+') return false;
    }
    return true;
}

void CheckExtsPatterns(Session& s) {
    std::uint32_t size = 0;
    s.dm.DmGetExts(nullptr, &size);
    s.Require(size > 0 && size < kAbsurdLength, "the extensions text has length " + std::to_string(size));
    std::string text(size + 1, '\0');
    // The size goes in as room including the zero and comes back as the length without it, so the
    // resize below drops the zero.
    size += 1;
    s.Require(s.dm.DmGetExts(text.data(), &size), "DmGetExts refused a buffer of len + 1");
    text.resize(size);
    std::istringstream entries(text);
    // "*.mp3;*.ogg" gives two entries. A ';' at the very end adds none, but two in a row give an
    // empty entry, which fails.
    for (std::string entry; std::getline(entries, entry, ';');) {
        // "*": the module also recognises files by their content.
        s.Expect(entry == "*" || IsPattern(entry),
                 "\"" + Escaped(entry) + "\" in \"" + Escaped(text) + "\" is no *.ext pattern");
    }
}

}  // namespace

Rule LoadRule() { return {"load", "the library loads and exports all 42 functions", false, CheckLoads}; }

std::vector<Rule> IdentityRules() {
    return {
        {"new-instance", "DmInitModule: a handle in pmClosed with no error waiting; DmDeInitModule frees it", false, CheckNewInstance},
        {"name", "DmGetName: size-query protocol, a non-empty UTF-8 name", false, CheckName},
        {"exts-query", "DmGetExts: size-query protocol", false, CheckExtsQuery},
        {"about", "DmGetAbout: size-query protocol, UTF-8 text", false, CheckAbout},
        {"exts-patterns", "DmGetExts: *.ext patterns separated by ';'", false, CheckExtsPatterns},
    };
}

}  // namespace dmodcheck
