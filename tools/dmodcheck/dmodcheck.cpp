// dmodcheck [--sample FILE] [--timeout SECONDS] MODULE.dmod: loads a decoder
// module as a host does and checks the rules of the module interface that
// every module must keep, one line per rule. Exit status 0 when every rule
// held, 1 when one failed, 2 for a wrong command line.
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "isolated_run.h"
#include "rule.h"
#include "session.h"

namespace {

using namespace dmodcheck;

constexpr const char* kUsage =
    "usage: dmodcheck [--sample FILE] [--timeout SECONDS] MODULE.dmod\n"
    "\n"
    "Checks that a decoder module keeps the rules of the module interface\n"
    "(dmod.h): its exports, the size-query protocol of its texts, bad handles,\n"
    "the last error, and with a sample file of its format the player modes of\n"
    "every export, playback to callbacks and to a WAV file, pause, resume,\n"
    "reposition, stop, close and a second instance. Prints one line per rule:\n"
    "\"ok\", \"FAIL\" with what it saw, or \"skip\" for the rules that need a\n"
    "sample when none is given. Each rule runs in a process of its own.\n"
    "\n"
    "  --sample FILE      a file the module plays (a few seconds long)\n"
    "  --timeout SECONDS  how long one module call may take before it counts\n"
    "                     as a hang (default 5); the playback of the sample\n"
    "                     may take twelve times as long\n"
    "  -h, --help         show this text\n";

struct CommandLine {
    Options options;
    bool help = false;
    std::string error;
};

CommandLine Parse(int argc, char** argv) {
    CommandLine line;
    std::vector<std::string> modules;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "-h" || arg == "--help") {
            line.help = true;
        } else if (arg == "--sample" && hasValue) {
            line.options.samplePath = std::filesystem::absolute(argv[++i]).string();
        } else if (arg == "--timeout" && hasValue) {
            char* end = nullptr;
            const double seconds = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(seconds > 0 && seconds <= 3600)) line.error = "bad --timeout " + std::string(argv[i]);
            line.options.callLimit = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        } else if (arg.size() > 1 && arg[0] == '-') {
            line.error = "unknown option " + arg;
        } else {
            modules.push_back(arg);
        }
    }
    if (modules.size() != 1 && !line.help && line.error.empty()) line.error = "name one module";
    if (!line.options.samplePath.empty() && !std::filesystem::is_regular_file(line.options.samplePath)) {
        line.error = "no sample file " + line.options.samplePath;
    }
    // An absolute path, so that the loader does not search its own folders.
    if (modules.size() == 1) line.options.modulePath = std::filesystem::absolute(modules[0]).string();
    return line;
}

// A folder for the files the rules write, removed at the end.
class WorkDir {
public:
    WorkDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dmodcheck-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~WorkDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct Tally {
    int ok = 0, failed = 0, skipped = 0;
};

void Print(const Rule& rule, const RuleOutcome& outcome, Tally& tally) {
    switch (outcome.verdict) {
        case Verdict::Ok:
            ++tally.ok;
            std::printf("ok    %s%s\n", rule.name, outcome.detail.empty() ? "" : (" (" + outcome.detail + ")").c_str());
            break;
        case Verdict::Fail:
            ++tally.failed;
            std::printf("FAIL  %s: %s\n", rule.name, outcome.detail.c_str());
            break;
        case Verdict::Skip:
            ++tally.skipped;
            std::printf("skip  %s: %s\n", rule.name, outcome.detail.c_str());
            break;
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line = Parse(argc, argv);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!line.error.empty()) {
        std::fprintf(stderr, "dmodcheck: %s\n%s", line.error.c_str(), kUsage);
        return 2;
    }
    WorkDir work;
    if (work.path().empty()) {
        std::fprintf(stderr, "dmodcheck: cannot make a work folder\n");
        return 2;
    }
    Options& options = line.options;
    options.workDir = work.path();
    const RunLimits limits{options.callLimit, options.PlayLimit() * 4};

    std::vector<Rule> rules = {LoadRule()};
    for (auto group : {IdentityRules, HandleRules, ModeRules, PlaybackRules}) {
        for (const Rule& rule : group()) rules.push_back(rule);
    }
    Tally tally;
    for (const Rule& rule : rules) {
        if (rule.needsSample && options.samplePath.empty()) {
            Print(rule, {Verdict::Skip, "needs --sample"}, tally);
            continue;
        }
        const RuleOutcome outcome = RunIsolated([&] { return Session::Run(options, rule.check); }, limits);
        Print(rule, outcome, tally);
        // Without the library and its exports no other rule can run.
        if (rule.check == LoadRule().check && outcome.verdict == Verdict::Fail) break;
    }
    std::printf("%d ok, %d failed, %d skipped\n", tally.ok, tally.failed, tally.skipped);
    return tally.failed == 0 ? 0 : 1;
}
