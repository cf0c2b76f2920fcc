// A conformance rule: the short name that --rule selects it by, the title
// printed on its line, whether it needs a sample file, and its check, which
// runs in a process of its own with a fresh load of the module.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace dmodcheck {

class Session;

struct Options {
    std::string modulePath;
    std::string samplePath;  // "" when none was given
    std::string workDir;     // a folder for files the rules write
    std::chrono::milliseconds callLimit{5000};
    // Waits for the playback of the sample (to callbacks, so at full speed).
    std::chrono::milliseconds PlayLimit() const { return callLimit * 12; }
};

struct Rule {
    const char* id;
    const char* name;
    bool needsSample;
    void (*check)(Session&);
};

// The rule that every other rule needs: the library loads and exports all.
Rule LoadRule();
std::vector<Rule> IdentityRules();
std::vector<Rule> HandleRules();
std::vector<Rule> ModeRules();
std::vector<Rule> PlaybackRules();
std::vector<Rule> SettingRules();
std::vector<Rule> InputRules();
std::vector<Rule> MemoryRules();
std::vector<Rule> ThreadRules();

}  // namespace dmodcheck
