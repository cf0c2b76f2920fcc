/*
 * Tells why a library would not load, as a Windows error number, by reopening the file and
 * comparing its ELF header with this process's own.
 */
#include "load_error.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "win_error.h"

namespace platform {

namespace {

constexpr unsigned char kOwnClass = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;

// The machine this code runs as, from the ELF header of its own mapped object.
ElfW(Half) OwnMachine() {
    Dl_info info {};
    if (::dladdr(reinterpret_cast<void*>(&LoadFailureError), &info) == 0 || info.dli_fbase == nullptr) return EM_NONE;
    return static_cast<const ElfW(Ehdr)*>(info.dli_fbase)->e_machine;
}

bool IsLibraryForThisMachine(const ElfW(Ehdr)& header) {
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == kOwnClass &&
           header.e_type == ET_DYN && header.e_machine == OwnMachine();
}

}  // namespace

uint32_t LoadFailureError(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == EACCES || errno == EPERM ? kErrorAccessDenied : kErrorModNotFound;
    ElfW(Ehdr) header {};
    const ssize_t got = ::read(fd, &header, sizeof header);
    ::close(fd);
    // An empty file or a directory (read gives -1) ends here too.
    if (got != static_cast<ssize_t>(sizeof header) || !IsLibraryForThisMachine(header)) return kErrorBadExeFormat;
    // The file itself fits, so something else failed, such as a missing dependency.
    return kErrorModNotFound;
}

}  // namespace platform
