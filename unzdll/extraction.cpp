/*
 * Runs an extraction in stages: check the record, find each entry, stage each file, then rename
 * them into place. An UnzipFailure from any stage passes through to the caller, and the
 * destructors clean up on the way.
 */
#include "extraction.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "archive_reader.h"
#include "entry_name.h"
#include "staged_file.h"
#include "unzip_failure.h"
#include "win_error.h"

namespace unzdll {

namespace {

// The views point into the caller's strings, so the record must stay unchanged while they are
// used. A null FileSpecs is accepted when FileCount is 0.
std::vector<std::string_view> RequestedNames(const UnzipRecord& record) {
    if (record.ArchivePath == nullptr || record.ExtractDir == nullptr ||
        (record.FileCount > 0 && record.FileSpecs == nullptr)) {
        throw UnzipFailure {platform::kErrorInvalidParameter};
    }
    std::vector<std::string_view> names;
    for (uint32_t i = 0; i < record.FileCount; ++i) {
        const char* name = record.FileSpecs[i].Name;
        // Has to come before the name becomes a string_view, which cannot be made from null.
        if (name == nullptr) throw UnzipFailure {platform::kErrorInvalidParameter};
        if (!IsSafeEntryName(name)) throw UnzipFailure {platform::kErrorInvalidName};
        names.emplace_back(name);
    }
    return names;
}

class Directory {
public:
    explicit Directory(const char* path) : fd_(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0) return;
        if (errno == ENOENT || errno == ENOTDIR) throw UnzipFailure {platform::kErrorPathNotFound};
        ThrowSystemFailure(errno);
    }
    ~Directory() { ::close(fd_); }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

void ExtractEntries(const UnzipRecord& record) {
    const std::vector<std::string_view> names = RequestedNames(record);
    const ArchiveReader archive(record.ArchivePath);
    std::vector<zip_uint64_t> entries;
    for (const std::string_view name : names) entries.push_back(archive.Find(name));

    const Directory directory(record.ExtractDir);
    // Declared after directory so that it is destroyed first: a dropped StagedFile removes its
    // file through directory's descriptor.
    std::vector<StagedFile> staged;
    for (size_t i = 0; i < names.size(); ++i) {
        staged.emplace_back(directory.fd(), std::string(EntryBaseName(names[i])));
        archive.CopyEntry(entries[i], staged.back());
    }
    // If a Commit throws, files already renamed stay, and the rest are dropped. Of two names with
    // the same base name, the later one ends up in place.
    for (StagedFile& file : staged) file.Commit();
}

}  // namespace unzdll
