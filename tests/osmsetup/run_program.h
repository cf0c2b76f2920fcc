// Runs a program and collects what it writes to standard output and error.
#pragma once

#include <string>
#include <vector>

namespace osmsetup_test {

struct ProgramRun {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string output;
    std::string errors;
};

// argv[0] is looked up in PATH when it has no "/".
ProgramRun RunProgram(const std::vector<std::string>& argv);

}  // namespace osmsetup_test
