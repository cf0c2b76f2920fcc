// Paths on this system's file system: joining them and the directory and file
// tests. Neither test touches the thread's last error: a "no" is an answer,
// not a failure.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr char kPathSeparator = '/';

// dir and name with one separator between them: a dir given with or without a
// trailing separator yields the same path.
std::string JoinPath(std::string_view dir, std::string_view name);

// True when path is not empty and names a directory (links followed).
bool IsDirectory(const char* path);

// True when path names a regular file (links followed) whose last-write time
// converts to a local date and time. Devices, pipes and sockets are no files:
// reading a pipe could wait for ever.
bool IsExistingFile(const char* path);

}  // namespace platform
