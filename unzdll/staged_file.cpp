/*
 * Writes to a temporary name in the target directory, then renames it over the final one. The
 * calls go constructor, Write as often as needed, then Commit once. fd_ and stagingName_ record
 * what is still to be cleaned up: -1 and empty mean nothing is left.
 */
#include "staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "unzip_failure.h"

namespace unzdll {

namespace {

constexpr int kCreateAttempts = 100;

// Hidden, and unique among the files this process stages at the same time.
std::string StagingName(const std::string& name) {
    static std::atomic<unsigned> counter {0};
    // For example ".convict.osm.1234.0.part" for process 1234.
    return "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".part";
}

}  // namespace

StagedFile::StagedFile(int dirFd, std::string name) : dirFd_(dirFd), name_(std::move(name)) {
    for (int attempt = 0; fd_ < 0; ++attempt) {
        stagingName_ = StagingName(name_);
        // O_EXCL: never opens an existing file or follows a link planted there.
        fd_ = ::openat(dirFd_, stagingName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a taken name is worth another try, as the counter then gives a new one.
        if (fd_ < 0 && (errno != EEXIST || attempt + 1 == kCreateAttempts)) ThrowSystemFailure(errno);
    }
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : dirFd_(other.dirFd_),
      fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      stagingName_(std::move(other.stagingName_)) {}

StagedFile::~StagedFile() { Discard(); }

void StagedFile::Write(const char* data, size_t size) {
    while (size > 0) {
        // write may take only part of the data; the loop goes on with the remainder.
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            ThrowSystemFailure(errno);
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

void StagedFile::Commit() {
    // Before the rename, so that the final name does not come to stand for data not yet on disk.
    if (::fsync(fd_) != 0) ThrowSystemFailure(errno);
    // fd_ is cleared even if close fails, so Discard cannot close the number twice.
    const int closed = ::close(std::exchange(fd_, -1));
    if (closed != 0 || ::renameat(dirFd_, stagingName_.c_str(), dirFd_, name_.c_str()) != 0) {
        // Saved first, as the calls in Discard may overwrite errno.
        const int error = errno;
        Discard();
        ThrowSystemFailure(error);
    }
    // The staging name is gone after the rename; clearing it leaves the destructor nothing to
    // remove.
    stagingName_.clear();
}

void StagedFile::Discard() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!stagingName_.empty()) ::unlinkat(dirFd_, stagingName_.c_str(), 0);
    stagingName_.clear();
}

}  // namespace unzdll
