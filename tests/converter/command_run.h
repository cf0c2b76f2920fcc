// Running the converter programs as a user runs them, from the tests.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>

namespace converter_tests {

struct CommandRun {
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string out;    // standard output and error together
};

// Runs command through the shell.
CommandRun RunCommand(const std::string& command);

// The names in a folder, hidden ones included.
std::set<std::string> FolderEntries(const std::string& dir);

}  // namespace converter_tests
