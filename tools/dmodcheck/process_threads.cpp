/*
 * Reads one entry per thread from procfs; a folder that cannot be opened gives an empty list.
 */
#include "process_threads.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace dmodcheck {

std::vector<ThreadEntry> ProcessThreads() {
    std::vector<ThreadEntry> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        ThreadEntry entry;
        entry.id = std::atoi(task.path().filename().c_str());
        std::ifstream comm(task.path() / "comm");
        // A thread gone before this read stays listed with an empty name.
        std::getline(comm, entry.name);
        threads.push_back(entry);
    }
    return threads;
}

}  // namespace dmodcheck
