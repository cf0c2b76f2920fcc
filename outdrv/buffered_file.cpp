/*
 * Collects appended bytes in buffer_ and passes them to the system through Flush, WriteOut and
 * WriteAll. WriteOut turns a failed write into the sticky failed_, after which Append and Flush
 * write nothing. Create and Adopt start afresh on another descriptor. Bytes still in buffer_ at
 * Close are dropped, so Flush must come first.
 */
#include "buffered_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace outdrv {

BufferedFile::~BufferedFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool BufferedFile::Create(const std::string& path) {
    Close();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // Replaces any earlier failure, including one that Close has just found in the previous file.
    failed_ = fd_ < 0;
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    return !failed_;
}

bool BufferedFile::Adopt(int fd) {
    Close();
    fd_ = fd;
    failed_ = fd_ < 0;
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    return !failed_;
}

bool BufferedFile::Append(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0 && !failed_) {
        // Room is at least 1 here, since a full buffer is flushed at once: 100000 bytes into an
        // empty one write 65536 and leave 34464.
        const std::size_t room = kBufferSize - buffer_.size();
        const std::size_t take = size < room ? size : room;
        buffer_.insert(buffer_.end(), bytes, bytes + take);
        bytes += take;
        size -= take;
        if (buffer_.size() == kBufferSize) Flush();
    }
    return !failed_;
}

bool BufferedFile::Flush() {
    if (!failed_ && !buffer_.empty()) {
        WriteOut(buffer_.data(), buffer_.size(), -1);
        buffer_.clear();
    }
    return !failed_;
}

bool BufferedFile::WriteOut(const std::uint8_t* data, std::size_t size, std::int64_t offset) {
    // Disk full, I/O error, or a device that takes nothing.
    if (!failed_ && !WriteAll(data, size, offset)) failed_ = true;
    return !failed_;
}

// Leaves failed_ alone, which lets PatchAfterFailure write after a failure. A system call may take
// only part of the data, so the loop goes on with the rest. pwrite does not move the file
// position, so the next append still lands where it would have.
bool BufferedFile::WriteAll(const std::uint8_t* data, std::size_t size, std::int64_t offset) const {
    if (fd_ < 0) return false;
    while (size > 0) {
        const ssize_t done = offset < 0 ? ::write(fd_, data, size)
                                        : ::pwrite(fd_, data, size, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        // A result of 0 counts as a failure, or the loop might never end.
        if (done <= 0) return false;
        data += done;
        size -= static_cast<std::size_t>(done);
        if (offset >= 0) offset += done;
    }
    return true;
}

std::optional<std::uint64_t> BufferedFile::SizeOnDisk() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool BufferedFile::PatchAfterFailure(std::uint64_t offset, const void* data, std::size_t size) {
    return WriteAll(static_cast<const std::uint8_t*>(data), size, static_cast<std::int64_t>(offset));
}

bool BufferedFile::MoveTo(std::uint64_t offset) {
    if (!failed_ && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) failed_ = true;
    return !failed_;
}

bool BufferedFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    return WriteOut(static_cast<const std::uint8_t*>(data), size, static_cast<std::int64_t>(offset));
}

bool BufferedFile::Close() {
    if (fd_ >= 0) {
        // A network or quota file system may report a lost write only here.
        if (::close(fd_) != 0) failed_ = true;
        // Cleared even when close failed, so the descriptor is not closed twice.
        fd_ = -1;
    }
    buffer_.clear();
    return !failed_;
}

}  // namespace outdrv
