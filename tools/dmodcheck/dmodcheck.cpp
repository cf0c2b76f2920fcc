// dmodcheck [--sample FILE] [--timeout SECONDS] [--rule NAME]... [--json]
// MODULE.dmod: loads a decoder module as a host does and checks the rules of
// the module interface that every module must keep, one line per rule. Exit
// status 0 when every rule held, 1 when one failed, 2 for a wrong command
// line.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "isolated_run.h"
#include "report.h"
#include "rule.h"
#include "session.h"

namespace {

using namespace dmodcheck;

constexpr const char* kUsage =
    "usage: dmodcheck [--sample FILE] [--timeout SECONDS] [--rule NAME]... [--json] MODULE.dmod\n"
    "       dmodcheck --list-rules\n"
    "\n"
    "Checks that a decoder module keeps the rules of the module interface\n"
    "(dmod.h): its exports, the size-query protocol of its texts, bad handles,\n"
    "the last error, the volume, and with a sample file of its format the\n"
    "player modes of every export, playback to callbacks and to a WAV file,\n"
    "pause, resume, reposition, stop, close, limits, a host's window, callback\n"
    "input, the text block, the threads it leaves and instances on two threads.\n"
    "Prints one line per rule: \"ok\", \"FAIL\" with what it saw, or \"skip\" for\n"
    "the rules that need a sample when none is given. Each rule runs in a\n"
    "process of its own. Texts the module returns are printed with control\n"
    "characters and bytes that are no UTF-8 as \\xNN.\n"
    "\n"
    "  --sample FILE      a file the module plays (a few seconds long)\n"
    "  --timeout SECONDS  how long one module call may take before it counts\n"
    "                     as a hang (default 5); the playback of the sample\n"
    "                     may take twelve times as long\n"
    "  --rule NAME        run only this rule (repeat it, or NAME,NAME...)\n"
    "  --list-rules       print every rule's name and what it checks\n"
    "  --json             print an array of one object per rule: name, title,\n"
    "                     result (pass, fail or skip) and message\n"
    "  -h, --help         show this text\n";

// Rules run and are listed in this order. The load rule comes first because main stops when it
// fails, before any rule that depends on a loaded module.
std::vector<Rule> AllRules() {
    std::vector<Rule> rules = {LoadRule()};
    for (auto group : {IdentityRules, HandleRules, ModeRules, PlaybackRules, SettingRules, InputRules, MemoryRules,
                       ThreadRules}) {
        for (const Rule& rule : group()) rules.push_back(rule);
    }
    return rules;
}

// What Parse made of the arguments. A non-empty error makes main print it with the usage text and
// exit with 2, so the other fields matter only when it is empty or help was asked for.
struct CommandLine {
    Options options;
    std::vector<std::string> rules;  // --rule names; empty: every rule
    bool json = false;
    bool listRules = false;
    bool help = false;
    std::string error;
};

void AddRuleNames(CommandLine& line, const std::string& names) {
    std::istringstream parts(names);
    // Splits at commas, so "a,b" adds two names. An empty name between two commas is looked up
    // like any other and reported as unknown.
    for (std::string name; std::getline(parts, name, ',');) {
        const auto all = AllRules();
        const bool known = std::any_of(all.begin(), all.end(), [&](const Rule& r) { return name == r.id; });
        if (!known) line.error = "unknown rule \"" + name + "\" (dmodcheck --list-rules names them)";
        // Added even when unknown, which does no harm: the error ends the program before the list
        // is used.
        line.rules.push_back(name);
    }
}

CommandLine Parse(int argc, char** argv) {
    CommandLine line;
    std::vector<std::string> modules;
    // An error does not end the loop. Later arguments are still read, so a help option after a
    // wrong one still shows the help, and a later error replaces an earlier one.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last fails this test and falls through to the
        // unknown option branch.
        const bool hasValue = i + 1 < argc;
        if (arg == "-h" || arg == "--help") {
            line.help = true;
        } else if (arg == "--list-rules") {
            line.listRules = true;
        } else if (arg == "--json") {
            line.json = true;
        } else if (arg == "--rule" && hasValue) {
            AddRuleNames(line, argv[++i]);
        } else if (arg == "--sample" && hasValue) {
            line.options.samplePath = std::filesystem::absolute(argv[++i]).string();
        } else if (arg == "--timeout" && hasValue) {
            char* end = nullptr;
            const double seconds = std::strtod(argv[++i], &end);
            // The whole argument must be a number: "2.5" becomes 2500 ms, while "5s" stops at the
            // "s" and is refused. Writing the range as a negated condition also refuses NaN, for
            // which every comparison is false.
            if (*end != '\0' || !(seconds > 0 && seconds <= 3600)) line.error = "bad --timeout " + std::string(argv[i]);
            line.options.callLimit = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short to count as an option and is taken as a module name.
            line.error = "unknown option " + arg;
        } else {
            modules.push_back(arg);
        }
    }
    // Help and the rule list need no module, and an error already found is kept, as it says more
    // than this one.
    if (modules.size() != 1 && !line.help && !line.listRules && line.error.empty()) line.error = "name one module";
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
        // mkdtemp writes the folder's real name over the X characters, so it needs this string's
        // own writable buffer. On failure path_ stays empty, which main checks before it runs a
        // rule.
        std::string pattern = (std::filesystem::temp_directory_path() / "dmodcheck-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~WorkDir() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

bool Selected(const CommandLine& line, const Rule& rule) {
    // Names were checked against the rule list while parsing, so a name that matches nothing does
    // not get this far.
    return line.rules.empty() || std::find(line.rules.begin(), line.rules.end(), rule.id) != line.rules.end();
}

// The sample opened and its format read: when the module refuses the sample
// every rule that plays it would fail the same way.
void CheckSampleReads(Session& s) {
    OutputCapture out(s.options.PlayLimit());
    // Nothing is returned from here; main learns of a refusal from the verdict of the isolated
    // run.
    s.InstanceIn(pmReady, out);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line = Parse(argc, argv);
    // Help is answered before errors are looked at, and errors before the rule list: a wrong
    // option next to --list-rules gives the error and exit status 2.
    if (line.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!line.error.empty()) {
        std::fprintf(stderr, "dmodcheck: %s\n%s", line.error.c_str(), kUsage);
        return 2;
    }
    const std::vector<Rule> rules = AllRules();
    if (line.listRules) {
        for (const Rule& rule : rules) std::printf("%-18s %s%s\n", rule.id, rule.name, rule.needsSample ? " [sample]" : "");
        return 0;
    }
    // Lives until main returns, so the folder outlasts every rule that writes into it and is
    // removed on the later return paths.
    WorkDir work;
    if (work.path().empty()) {
        std::fprintf(stderr, "dmodcheck: cannot make a work folder\n");
        return 2;
    }
    Options& options = line.options;
    options.workDir = work.path();
    const RunLimits limits{options.callLimit, options.PlayLimit() * 4};
    // Takes a plain function, so the sample check runs under the same isolation and limits as a
    // rule. Options are captured by reference: a change made between two runs is seen by the next.
    const auto run = [&](void (*check)(Session&)) {
        return RunIsolated([&] { return Session::Run(options, check); }, limits);
    };

    Report report(line.json);
    bool sampleChecked = false;
    for (const Rule& rule : rules) {
        if (!Selected(line, rule)) continue;
        if (rule.needsSample && options.samplePath.empty()) {
            report.Rule(rule.id, rule.name, {Verdict::Skip, "needs --sample"});
            continue;
        }
        // Done once, just before the first selected rule that needs the sample. A run limited to
        // rules without a sample never opens the file.
        if (rule.needsSample && !sampleChecked) {
            sampleChecked = true;
            const RuleOutcome sample = run(CheckSampleReads);
            // Only a Fail rules the sample out; after any other verdict the rule that led here
            // goes on to run.
            if (sample.verdict == Verdict::Fail) {
                report.Rule("sample", "the sample " + options.samplePath,
                            {Verdict::Fail, "the module refuses it (" + sample.detail +
                                                "); the rules that play it did not run: give a sample in a format "
                                                "the module reads"});
                // The empty path marks the sample as unusable, which keeps this rule and the later
                // ones that need it from running. Rules that need no sample still run.
                options.samplePath.clear();
            }
        }
        if (rule.needsSample && options.samplePath.empty()) continue;
        const RuleOutcome outcome = run(rule.check);
        report.Rule(rule.id, rule.name, outcome);
        // Without the library and its exports no other rule can run.
        if (rule.check == LoadRule().check && outcome.verdict == Verdict::Fail) break;
    }
    // Also reached after the loop was left early, so a module that fails to load still gets a
    // finished report and exit status 1.
    report.Finish();
    return report.AnyFailed() ? 1 : 0;
}
