// Runs a program and collects what it writes to standard output.
#pragma once

#include <string>
#include <vector>

namespace osmsetup_test {

struct ProgramRun {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string output;
};

// argv[0] is looked up in PATH when it has no "/".
ProgramRun RunProgram(const std::vector<std::string>& argv);

}  // namespace osmsetup_test
