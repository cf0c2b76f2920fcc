// How the command-line programs answer a command line they cannot act on:
// one line on standard error that points to --help (never the whole help),
// and exit status 2.
#pragma once

#include <string>

namespace converter {

inline constexpr int kUsageExitStatus = 2;

// Prints "line (see --help)"; answers kUsageExitStatus.
int RefuseCommandLine(const std::string& line);

}  // namespace converter
