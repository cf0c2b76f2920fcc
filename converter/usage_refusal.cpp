/*
 * Prints the refusal and returns the status for main to pass on.
 */
#include "usage_refusal.h"

#include <cstdio>

namespace converter {

int RefuseCommandLine(const std::string& line) {
    std::fprintf(stderr, "%s (see --help)\n", line.c_str());
    return kUsageExitStatus;
}

}  // namespace converter
