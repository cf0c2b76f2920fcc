/*
 * Joins paths as plain text and answers the file tests from what stat reports, without opening
 * anything.
 */
#include "paths.h"

#include <sys/stat.h>

#include <ctime>

namespace platform {

std::string JoinPath(std::string_view dir, std::string_view name) {
    std::string path(dir);
    // An empty dir gets no separator, so name stays relative: "" and "a" give "a", not "/a".
    if (!path.empty() && path.back() != kPathSeparator) path += kPathSeparator;
    return path += name;
}

bool IsDirectory(const char* path) {
    struct stat info {};
    return path != nullptr && path[0] != '\0' && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsExistingFile(const char* path) {
    struct stat info {};
    if (path == nullptr || path[0] == '\0' || ::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    std::tm local {};
    return ::localtime_r(&info.st_mtime, &local) != nullptr;
}

}  // namespace platform
