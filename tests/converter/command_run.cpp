/*
 * Runs shell commands for the tests, capturing their output and exit code, and lists folders as
 * sets that compare regardless of order.
 */
#include "command_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

namespace converter_tests {

CommandRun RunCommand(const std::string& command) {
    CommandRun run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.out += buffer;
    // Reading to end of file first keeps the child from blocking on a full pipe.
    const int status = ::pclose(pipe);
    // Exit code 3 arrives as status 768; death by signal leaves -1.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

std::set<std::string> FolderEntries(const std::string& dir) {
    std::set<std::string> names;
    // Not recursive; throws if dir cannot be opened.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace converter_tests
