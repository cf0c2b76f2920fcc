// A zip archive opened for reading, over libzip.
#pragma once

#include <cstdint>
#include <string_view>

#include <zip.h>

namespace unzdll {

class StagedFile;

class ArchiveReader {
public:
    // Throws UnzipFailure: kErrorFileNotFound when there is no such file,
    // kErrorInvalidData when it is no zip archive.
    explicit ArchiveReader(const char* path);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // The index of the entry named name ("\" and "/" alike); throws
    // kErrorFileNotFound when the archive holds none.
    zip_uint64_t Find(std::string_view name) const;

    // Writes the entry's whole data to out; throws kErrorInvalidData when the
    // data cannot be read or fails its checksum.
    void CopyEntry(zip_uint64_t index, StagedFile& out) const;

private:
    zip_t* zip_ = nullptr;
};

}  // namespace unzdll
