/*
 * Reads files through POSIX descriptors. OpenFileSource opens and checks the path, then passes the
 * descriptor to a FileSource, which closes it when destroyed.
 */
#include "byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ffmedia {

namespace {

class FileSource final : public ByteSource {
public:
    FileSource(int fd, bool seekable) : fd_(fd), seekable_(seekable) {}
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::int64_t Read(std::uint8_t* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0) return n;
            // A signal interrupted the call before any byte arrived, so it is tried again instead
            // of being reported as a failure.
            if (errno != EINTR) return -1;
        }
    }
    bool CanSeek() const override { return seekable_; }
    // The seekable_ test comes first, so a pipe is refused without a system call.
    bool SeekTo(std::int64_t offset) override { return seekable_ && ::lseek(fd_, offset, SEEK_SET) == offset; }
    std::optional<std::int64_t> Size() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return std::nullopt;
        return static_cast<std::int64_t>(st.st_size);
    }

private:
    int fd_;
    bool seekable_;  // a pipe or a device reads front to back
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
    // O_CLOEXEC keeps the descriptor from passing to programs the host process starts.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    // A folder opens but reads nothing useful; say so now rather than at the first read.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileSource>(fd, S_ISREG(st.st_mode));
}

}  // namespace ffmedia
