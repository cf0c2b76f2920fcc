/*
 * Turns the command line into DmconvertOptions and holds the usage texts. One pass over argv fills
 * the options as the words are met, with a local lambda that finds an option's value in the same
 * word or the next. Rules that involve several options are checked after the pass, so options and
 * files may come in any order. A result of 0 or more ends the program with that status and -1 lets
 * it go on; after a refusal the options may be half filled.
 */
#include "dmconvert_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "usage_refusal.h"

namespace converter {

const char* const kDmconvertSynopsis = "usage: dmconvert [-j N] [-o DIR] [-k] [-q] FILE... | dmconvert -c FILE";

const char* const kDmconvertUsage =
    "usage: dmconvert [-j N] [-o DIR] [-k] [-q] FILE...\n"
    "       dmconvert -c FILE > OUT.wav\n"
    "\n"
    "Converts each FILE into a WAV file of the same name beside it\n"
    "(song.ogg -> song.wav) with a decoder module that claims the file's\n"
    "extension (the .dmod files in this program's folder, then in the folders\n"
    "of DMOD_PATH, then the installed module folder). When several claim it,\n"
    "the format's own module is tried first (a module that paces its file\n"
    "output, the wave module, last), and the next one when a module cannot\n"
    "read the file. Each file is converted by a module instance of its\n"
    "own, several files at a time; the lines come in the order of the files:\n"
    "one per file written, and \"dmconvert: FILE: cause\" for each failure.\n"
    "After a failure no further file starts (the ones running finish) unless\n"
    "-k is given; the exit status is then non-zero. A WAV file appears under\n"
    "its name only when its conversion succeeded, except that a stream that\n"
    "fails midway keeps what was converted up to there (and is reported).\n"
    "Two files that would write the same WAV file, and a WAV file that would\n"
    "overwrite a FILE, are refused before anything is converted.\n"
    "A FILE without an extension the modules claim goes to the modules that\n"
    "recognise files by their content. FILE - is standard input.\n"
    "\n"
    "  -c, --stdout        write the WAV of the one FILE to standard output\n"
    "                      (messages go to standard error); on a pipe the\n"
    "                      header has the streaming sizes (0xFFFFFFFF)\n"
    "  -j, --jobs N        convert with N workers (default: the number of\n"
    "                      processors): N files at a time, and a file of at\n"
    "                      least 60 s (DMCONVERT_SPLIT_SECONDS) in segments on\n"
    "                      the workers left idle, when its module is known to\n"
    "                      decode them exactly (Ogg Vorbis, FLAC, wave)\n"
    "  -o, --output DIR    write the WAV files into the folder DIR\n"
    "  -k, --keep-going    start the remaining files after a failure too\n"
    "  -q, --quiet         print failures only\n"
    "  -h, --help          show this text\n";

namespace {

int Refuse(const std::string& what) { return RefuseCommandLine("dmconvert: " + what); }

// Accepts a number from 1 to 1024 and leaves jobs untouched otherwise. The end pointer must have
// reached the terminating zero, so "4x" fails; "-1" wraps to a huge unsigned value and an overflow
// gives the largest one, so both fail the upper bound. 0 is refused because in DmconvertOptions it
// stands for one per processor.
bool ParseJobs(const std::string& text, unsigned& jobs) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 1 || value > 1024) return false;
    jobs = static_cast<unsigned>(value);
    return true;
}

}  // namespace

int ParseDmconvertArguments(int argc, char** argv, DmconvertOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option's value: the rest of the word ("-j4", "--jobs=4") or the next word.
        auto value = [&](const std::string& shortName, const std::string& longName, std::string& out) {
            if (arg == shortName || arg == longName) {
                // The next word is taken as it stands, even with a leading dash: "-o -k" names the
                // folder "-k". Advancing i, captured by reference, keeps the loop from reading
                // that word again as an option or a file.
                if (i + 1 >= argc) return false;
                out = argv[++i];
                return true;
            }
            if (arg.rfind(longName + "=", 0) == 0) {
                out = arg.substr(longName.size() + 1);
                return true;
            }
            // Whatever follows the short name is the value, an equals sign included: "-j=4" gives
            // "=4", which ParseJobs refuses.
            if (arg.rfind(shortName, 0) == 0 && arg.size() > shortName.size()) {
                out = arg.substr(shortName.size());
                return true;
            }
            return false;
        };
        std::string text;
        // Returns at once, so help needs no FILE, but a wrong argument before it is refused first.
        if (arg == "-h" || arg == "--help") {
            std::fputs(kDmconvertUsage, stdout);
            return 0;
        }
        if (arg == "-k" || arg == "--keep-going") {
            options.keepGoing = true;
        } else if (arg == "-c" || arg == "--stdout") {
            options.toStandardOutput = true;
        } else if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
        } else if (arg.rfind("-j", 0) == 0 || arg.rfind("--jobs", 0) == 0) {
            // The prefix test also lets in words such as "--jobsX"; value matches none of its
            // forms for them, so they get the same refusal as a bad number.
            if (!value("-j", "--jobs", text) || !ParseJobs(text, options.jobs)) {
                return Refuse("-j wants a number of files from 1 to 1024");
            }
        } else if (arg.rfind("-o", 0) == 0 || arg.rfind("--output", 0) == 0) {
            if (!value("-o", "--output", text) || text.empty()) return Refuse("-o wants a folder");
            options.outputFolder = text;
        } else if (arg == "--") {
            // Everything after "--" is a file, even a name that begins with a dash.
            options.files.insert(options.files.end(), argv + i + 1, argv + argc);
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" fails the length test and is stored as a file. Joined switches such as
            // "-kq" are not split and end here.
            return Refuse("unknown option " + arg);
        } else {
            options.files.push_back(arg);
        }
    }
    if (options.files.empty()) return RefuseCommandLine(kDmconvertSynopsis);
    if (options.toStandardOutput && options.files.size() > 1) return Refuse("-c converts one FILE");
    if (options.toStandardOutput && !options.outputFolder.empty()) return Refuse("-c and -o exclude each other");
    for (const auto& file : options.files) {
        // Tested only now because -c may come after the "-".
        if (file == "-" && !options.toStandardOutput) return Refuse("standard input (-) converts only with -c");
    }
    return -1;
}

}  // namespace converter
