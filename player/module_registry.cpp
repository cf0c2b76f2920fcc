/*
 * Stores what was learned about module files in a text file and reads it back, with a stamp for
 * each file that tells whether the entry still fits. The file has a header line, one line of
 * escaped, tab-separated fields per entry, and an end mark with the entry count. EntryLine and
 * ParseEntry are mirror images and have to change together. Reading is all or nothing, and writing
 * goes through a temporary file and a rename, so a reader meets either the old registry or the new
 * one.
 */
#include "module_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace player {

namespace {

// Any other first line makes the reader return no entries, so a change of the field layout needs a
// new header text to keep old files from being misread.
constexpr const char* kHeader = "dmod module registry 2";
// Cannot be mistaken for an entry, since those start with "M" or "F" and a tab.
constexpr const char* kEndMark = "end ";
// A registry larger than this is no registry of ours.
constexpr std::uintmax_t kMaximumSize = 16u << 20;

// Takes tabs and line breaks out of the text so that they can serve as separators. The backslash
// is doubled, which keeps a literal "\t" in a path distinct from an escaped tab.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash at the very end has no letter to go with it, so the text is refused, as it
        // is for an unknown letter.
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            default: return false;
        }
    }
    return true;
}

template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be the number: "12x", " 12", an empty text and a value too large for
    // the type are all refused. value may have been changed even then.
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // For the last field tab is npos, and substr clamps the huge length to the end of the
        // line. Empty fields are kept and an empty line gives one empty field, so fields[0] exists
        // for any line.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

std::string Joined(const std::vector<std::string>& parts, char separator) {
    std::string text;
    // The separator depends on text being non-empty, so an empty first part would disappear. Entry
    // lines start with "M" or "F" and keep their field count.
    for (const auto& part : parts) text += (text.empty() ? "" : std::string(1, separator)) + part;
    return text;
}

// Unlike Fields, an empty text gives no parts, so a module without extensions reads back with an
// empty list.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

// "M" path stamp name version extensions about probes, or "F" path stamp failure.
bool ParseEntry(const std::string& line, LearnedModule& entry) {
    std::vector<std::string> fields = Fields(line);
    // Unescaping has to follow the split; done earlier, a tab inside a name would count as a
    // separator.
    for (auto& field : fields) {
        std::string plain;
        if (!Unescape(field, plain)) return false;
        field = plain;
    }
    const bool learned = fields[0] == "M";
    // The count is checked before any further index is used: kind, path and four stamp numbers
    // make 6, plus five module fields for "M" (11) or the failure for "F" (7).
    if (fields.size() != (learned ? 11u : 7u) || (!learned && fields[0] != "F")) return false;
    entry.path = fields[1];
    entry.learned = learned;
    if (entry.path.empty() || !ParseNumber(fields[2], entry.stamp.size) ||
        !ParseNumber(fields[3], entry.stamp.modifiedNs) || !ParseNumber(fields[4], entry.stamp.device) ||
        !ParseNumber(fields[5], entry.stamp.inode)) {
        return false;
    }
    if (!learned) {
        entry.failure = fields[6];
        return true;
    }
    entry.name = fields[6];
    entry.extensions = Split(fields[8], ';');
    entry.about = fields[9];
    if (fields[10] != "0" && fields[10] != "1") return false;
    entry.probesContent = fields[10] == "1";
    return ParseNumber(fields[7], entry.version);
}

std::string EntryLine(const LearnedModule& entry) {
    std::vector<std::string> fields = {entry.learned ? "M" : "F",
                                       entry.path,
                                       std::to_string(entry.stamp.size),
                                       std::to_string(entry.stamp.modifiedNs),
                                       std::to_string(entry.stamp.device),
                                       std::to_string(entry.stamp.inode)};
    if (entry.learned) {
        // The order here fixes indexes 6 to 10 in ParseEntry.
        for (auto text : {entry.name, std::to_string(entry.version), Joined(entry.extensions, ';'), entry.about,
                           std::string(entry.probesContent ? "1" : "0")}) {
            fields.push_back(text);
        }
    } else {
        fields.push_back(entry.failure);
    }
    for (auto& field : fields) field = Escaped(field);
    return Joined(fields, '\t');
}

}  // namespace

bool StampModuleFile(const std::string& path, ModuleFileStamp& stamp) {
    struct stat info {};
    // stat follows symbolic links, so the stamp describes the target file; folders and devices are
    // refused.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    // Seconds and nanoseconds are merged into one number: 2 s and 5 ns give 2000000005. The cast
    // comes first so that the product is computed in 64 bits.
    stamp.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    return true;
}

std::string ModuleRegistryPath() {
    if (const char* chosen = std::getenv("DMOD_REGISTRY"); chosen != nullptr && *chosen != '\0') {
        // "off" gives an empty path, for which Scan neither reads nor writes a registry. An empty
        // variable counts as unset.
        return std::string(chosen) == "off" ? std::string() : std::string(chosen);
    }
    std::string cache;
    // A relative path is ignored, as it would move the registry with the working directory; HOME
    // is tried next.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        cache = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        cache = std::string(home) + "/.cache";
    } else {
        return {};
    }
    return cache + "/dmod/modules.registry";
}

std::vector<LearnedModule> ReadModuleRegistry(const std::string& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // A missing file sets error and reads as an empty registry, so a first run needs no special
    // case.
    if (error || size > kMaximumSize) return {};
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kHeader) return {};
    std::vector<LearnedModule> entries;
    while (std::getline(in, line)) {
        if (line.rfind(kEndMark, 0) == 0) {
            std::size_t count = 0;
            // The end mark counts the entries: a file cut short has none or a wrong one.
            const bool whole = ParseNumber(line.substr(std::char_traits<char>::length(kEndMark)), count) &&
                               count == entries.size() && !std::getline(in, line);
            return whole ? entries : std::vector<LearnedModule>{};
        }
        LearnedModule entry;
        // One bad line discards the entries already read too; the modules are then simply learned
        // again.
        if (!ParseEntry(line, entry)) return {};
        entries.push_back(std::move(entry));
    }
    return {};
}

bool WriteModuleRegistry(const std::string& file, const std::vector<LearnedModule>& entries) {
    const std::filesystem::path target(file);
    std::error_code error;
    // The error is not examined here: without the folder, mkstemp fails and the function returns
    // false.
    std::filesystem::create_directories(target.parent_path(), error);
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    // mkstemp replaces the six X's in place, after which pattern is the file's real name.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    std::string text = std::string(kHeader) + "\n";
    for (const auto& entry : entries) text += EntryLine(entry) + "\n";
    text += kEndMark + std::to_string(entries.size()) + "\n";
    // mkstemp creates the file readable by its owner alone; 0644 lets other users read the
    // registry.
    bool written = ::fchmod(fd, 0644) == 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    // close stands first so that it runs even after a failed write, and its own error also counts
    // as a failure.
    written = ::close(fd) == 0 && written;
    // The rename comes last, when the contents are complete; on any failure the old registry stays
    // and the temporary file is removed.
    if (!written || ::rename(pattern.c_str(), file.c_str()) != 0) {
        ::unlink(pattern.c_str());
        return false;
    }
    return true;
}

}  // namespace player
