/*
 * Opens the path, looks at what kind of file it is and reads one byte, and turns the first of
 * these steps that fails into a short text; an empty text means they all passed.
 */
#include "input_problem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace converter {

namespace {

std::string SystemText(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

std::string InputProblem(const std::string& path) {
    // Non-blocking, so that a named pipe given by mistake cannot hold us up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return SystemText(errno);
    std::string problem;
    struct stat info {};
    char byte = 0;
    if (::fstat(fd, &info) != 0) {
        problem = SystemText(errno);
    } else if (S_ISDIR(info.st_mode)) {
        // Opening a directory read-only succeeds, so errno holds no reason here and the text is
        // made from EISDIR directly.
        problem = SystemText(EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
        problem = "not a regular file";
    } else if (const ssize_t got = ::read(fd, &byte, 1); got < 0) {
        problem = SystemText(errno);
    } else if (got == 0) {
        problem = "empty file";
    }
    ::close(fd);
    return problem;
}

}  // namespace converter
