/*
 * Reads the link /proc/self/exe and cuts its target after the last slash; an unreadable link gives
 * "./".
 */
#include "program_dir.h"

#include <filesystem>
#include <system_error>

namespace platform {

std::string ProgramDirectory() {
    std::error_code error;
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe", error).string();
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

}  // namespace platform
