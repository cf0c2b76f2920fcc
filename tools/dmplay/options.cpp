#include "options.h"

#include <charconv>
#include <limits>
#include <string_view>

namespace dmplay {

const char* const kSynopsis = "usage: dmplay [OPTION...] FILE...";

const char* const kUsage =
    "usage: dmplay [OPTION...] FILE...\n"
    "\n"
    "Plays each FILE to the sound device, one after another, with the decoder\n"
    "module (.dmod) that claims its extension. Modules are looked for beside\n"
    "this program, then in the --modules folder, then in each folder of\n"
    "DMOD_PATH (separated by ':').\n"
    "\n"
    "On a terminal a status line shows the module, position, duration, volume\n"
    "and pause state, and these keys work:\n"
    "  space        pause / resume     left / right  back / ahead 5 s\n"
    "  + / -        volume up / down   down / up     back / ahead 60 s\n"
    "  n            next file          q             quit\n"
    "Otherwise dmplay prints one line per file.\n"
    "\n"
    "  -d, --device N     play to sound device N (see --list-devices; -1 is the\n"
    "                     default device)\n"
    "      --list-devices list the sound devices and their numbers\n"
    "  -o, --output FILE  play into the WAV file FILE instead (one input file)\n"
    "      --start MS     start at MS milliseconds\n"
    "      --end MS       stop at MS milliseconds\n"
    "  -v, --volume N     volume 0-100 (the device keeps its level otherwise)\n"
    "      --modules DIR  also look for modules in DIR\n"
    "  -q, --quiet        print nothing but errors\n"
    "      --info         print the format, duration and tags, play nothing\n"
    "  -h, --help         show this text\n"
    "      --version      show the version\n"
    "\n"
    "Exit status 0 when every file played, 1 when one failed (each failure is\n"
    "one line on standard error), 2 for a wrong command line.\n";

namespace {

long long ParseNumber(std::string_view option, std::string_view text, long long low, long long high) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
        throw UsageError("dmplay: " + std::string(option) + " wants a number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not '" + std::string(text) + "'");
    }
    return value;
}

// Reads options that take a value in each of the forms "-d 2", "--device 2"
// and "--device=2".
class ArgumentReader {
public:
    ArgumentReader(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

    bool Next() {
        if (++index_ >= argc_) return false;
        arg_ = argv_[index_];
        hasInlineValue_ = false;
        if (arg_.starts_with("--")) {
            if (const auto eq = arg_.find('='); eq != std::string_view::npos) {
                inlineValue_ = arg_.substr(eq + 1);
                hasInlineValue_ = true;
                arg_ = arg_.substr(0, eq);
            }
        }
        return true;
    }
    std::string_view arg() const { return arg_; }
    bool Is(std::string_view shortName, std::string_view longName) const {
        return (!shortName.empty() && arg_ == shortName) || arg_ == longName;
    }
    std::string_view Value() {
        if (hasInlineValue_) return inlineValue_;
        if (index_ + 1 >= argc_) throw UsageError("dmplay: " + std::string(arg_) + " wants a value");
        return argv_[++index_];
    }
    // The option was a switch: a "--switch=value" form is a mistake.
    void NoValue() const {
        if (hasInlineValue_) throw UsageError("dmplay: " + std::string(arg_) + " takes no value");
    }
    void RestInto(std::vector<std::string>& files) {
        while (++index_ < argc_) files.emplace_back(argv_[index_]);
    }

private:
    int argc_;
    const char* const* argv_;
    int index_ = 0;
    std::string_view arg_;
    std::string_view inlineValue_;
    bool hasInlineValue_ = false;
};

constexpr long long kMaxMs = std::numeric_limits<std::int32_t>::max();

}  // namespace

PlayOptions ParseOptions(int argc, const char* const* argv) {
    PlayOptions options;
    ArgumentReader args(argc, argv);
    while (args.Next()) {
        const std::string_view arg = args.arg();
        if (arg == "--") {
            args.RestInto(options.files);
        } else if (args.Is("-d", "--device")) {
            options.device = static_cast<int>(ParseNumber(arg, args.Value(), -1, 9999));
        } else if (args.Is("-o", "--output")) {
            options.outputWav = std::string(args.Value());
            if (options.outputWav.empty()) throw UsageError("dmplay: " + std::string(arg) + " wants a file name");
        } else if (args.Is("", "--start")) {
            options.startMs = static_cast<std::int32_t>(ParseNumber(arg, args.Value(), 0, kMaxMs));
        } else if (args.Is("", "--end")) {
            options.endMs = static_cast<std::int32_t>(ParseNumber(arg, args.Value(), 1, kMaxMs));
        } else if (args.Is("-v", "--volume")) {
            options.volumePercent = static_cast<int>(ParseNumber(arg, args.Value(), 0, 100));
        } else if (args.Is("", "--modules")) {
            options.moduleFolders.emplace_back(args.Value());
        } else if (args.Is("-q", "--quiet")) {
            args.NoValue();
            options.quiet = true;
        } else if (args.Is("", "--info")) {
            args.NoValue();
            options.info = true;
        } else if (args.Is("", "--list-devices")) {
            args.NoValue();
            options.listDevices = true;
        } else if (args.Is("-h", "--help")) {
            options.help = true;
        } else if (args.Is("", "--version")) {
            options.version = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("dmplay: unknown option " + std::string(arg));
        } else {
            options.files.emplace_back(arg);
        }
    }
    if (options.help || options.version || options.listDevices) return options;
    if (options.files.empty()) throw UsageError(kSynopsis);
    if (!options.outputWav.empty() && options.files.size() != 1) {
        throw UsageError("dmplay: -o writes one WAV file: give exactly one input file");
    }
    if (options.endMs != 0 && options.endMs <= options.startMs) {
        throw UsageError("dmplay: --end must come after --start");
    }
    return options;
}

}  // namespace dmplay
