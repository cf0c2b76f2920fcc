// A test's own scripted module: its call log and script live in a fresh
// folder named to the module through the environment (see
// scripted_module.cpp for the script lines).
#pragma once

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "module_api.h"
#include "temp_dir.h"

namespace player_testing {

inline std::string ScriptedModulePath() { return testing_support::TestModulePath("player_scripted.dmod"); }
inline std::string ScriptedModuleWithoutEqPath() { return testing_support::TestModulePath("player_scripted_noeq.dmod"); }

// How the scripted module logs a pointer.
inline std::string Hex(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(p));
    return text;
}

class ScriptedModuleTest : public ::testing::Test {
protected:
    ScriptedModuleTest() {
        ::setenv("SCRIPTED_MODULE_LOG", logPath_.c_str(), 1);
        ::setenv("SCRIPTED_MODULE_SCRIPT", scriptPath_.c_str(), 1);
        Script({});
    }
    ~ScriptedModuleTest() override {
        ::unsetenv("SCRIPTED_MODULE_LOG");
        ::unsetenv("SCRIPTED_MODULE_SCRIPT");
    }

    // Replaces the script; the module reads it at its next call.
    void Script(const std::vector<std::string>& lines) {
        std::ofstream out(scriptPath_, std::ios::trunc);
        for (const auto& line : lines) out << line << '\n';
    }

    // Every call logged since the last ClearCalls.
    std::vector<std::string> Calls() const {
        std::vector<std::string> lines;
        std::ifstream in(logPath_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    void ClearCalls() { std::ofstream(logPath_, std::ios::trunc); }

    // How often a line occurs in the log.
    std::size_t CountOf(const std::string& line) const {
        std::size_t n = 0;
        for (const auto& l : Calls()) n += l == line ? 1 : 0;
        return n;
    }

private:
    testing_support::TempDir dir_;
    std::string logPath_ = dir_.File("calls.log");
    std::string scriptPath_ = dir_.File("script.txt");
};

}  // namespace player_testing
