// The threads of this process as the kernel lists them (/proc/self/task):
// what a module leaves running after DmDeInitModule shows here, whether or
// not it ever crashes.
#pragma once

#include <string>
#include <vector>

namespace dmodcheck {

struct ThreadEntry {
    int id = 0;
    std::string name;  // its comm, as a debugger shows it
};

std::vector<ThreadEntry> ProcessThreads();

}  // namespace dmodcheck
