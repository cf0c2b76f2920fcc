/*
 * Opens a zip archive through a file descriptor, finds entries by comparing names one after
 * another, and streams an entry's unpacked data into a StagedFile. An index from Find is what
 * CopyEntry takes, on the same reader. Failures leave as UnzipFailure, with libzip's and the
 * system's error codes already turned into Windows numbers.
 */
#include "archive_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "entry_name.h"
#include "staged_file.h"
#include "unzip_failure.h"
#include "win_error.h"

namespace unzdll {

namespace {

constexpr size_t kCopyBlock = 64 * 1024;

// Only lack of memory is told apart; every other libzip error counts as damaged data.
[[noreturn]] void ThrowZipFailure(int zipError) {
    throw UnzipFailure {zipError == ZIP_ER_MEMORY ? platform::kErrorNotEnoughMemory : platform::kErrorInvalidData};
}

struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

ArchiveReader::ArchiveReader(const char* path) {
    // Non-blocking, so that a pipe in place of the archive cannot stall the
    // open; only a regular file is read.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) ThrowSystemFailure(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw UnzipFailure {platform::kErrorFileNotFound};
    }
    int zipError = ZIP_ER_OK;
    // On success libzip owns fd and closes it with the archive; on failure it is still ours to
    // close.
    zip_ = zip_fdopen(fd, 0, &zipError);
    if (zip_ == nullptr) {
        ::close(fd);
        ThrowZipFailure(zipError);
    }
}

// Discard, not close: nothing was changed, so there is nothing to write back.
ArchiveReader::~ArchiveReader() { zip_discard(zip_); }

zip_uint64_t ArchiveReader::Find(std::string_view name) const {
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        // Raw: the stored bytes are compared, with no character set conversion.
        const char* entry = zip_get_name(zip_, index, ZIP_FL_ENC_RAW);
        if (entry != nullptr && SameEntryName(entry, name)) return index;
    }
    throw UnzipFailure {platform::kErrorFileNotFound};
}

void ArchiveReader::CopyEntry(zip_uint64_t index, StagedFile& out) const {
    const std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(zip_, index, 0));
    if (!entry) ThrowZipFailure(zip_error_code_zip(zip_get_error(zip_)));
    std::vector<char> block(kCopyBlock);
    for (;;) {
        // Read until 0, even if the size is known: libzip checks the checksum only at the end of
        // the data.
        const zip_int64_t got = zip_fread(entry.get(), block.data(), block.size());
        if (got < 0) ThrowZipFailure(zip_error_code_zip(zip_file_get_error(entry.get())));
        if (got == 0) break;
        out.Write(block.data(), static_cast<size_t>(got));
    }
}

}  // namespace unzdll
