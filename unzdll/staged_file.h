// A file written beside its final name in a directory and renamed over it only
// once it is complete, so that an existing file is either the old one or the
// whole new one. Dropped before Commit, it leaves nothing behind.
#pragma once

#include <cstddef>
#include <string>

namespace unzdll {

class StagedFile {
public:
    // Creates a hidden file beside name in the directory dirFd; throws
    // UnzipFailure when it cannot.
    StagedFile(int dirFd, std::string name);
    ~StagedFile();
    StagedFile(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    StagedFile& operator=(StagedFile&&) = delete;

    void Write(const char* data, size_t size);
    // Flushes the data to the disk and renames the file to its final name.
    void Commit();

private:
    void Discard() noexcept;

    int dirFd_;
    int fd_ = -1;
    std::string name_;
    std::string stagingName_;
};

}  // namespace unzdll
