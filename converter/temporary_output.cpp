/*
 * Keeps one mutex-guarded list, shared by the whole process, of the temporary files still on disk.
 * The constructor creates a folder with its file and lists them; Commit renames the file out and
 * Discard deletes it, and both drop the entry. RemoveAllTemporaryOutputs empties the list for all
 * objects at once but cannot reach their live_ flags, so an object may still be live with its
 * entry gone.
 */
#include "temporary_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <map>
#include <system_error>

namespace converter {

namespace {

struct TemporaryList {
    std::mutex lock;
    std::map<std::string, std::string> files;  // private folder -> the file in it
    std::vector<std::string> committed;
};

TemporaryList& Temporaries() {
    static TemporaryList list;
    return list;
}

std::string SystemText(int error) { return std::error_code(error, std::generic_category()).message(); }

// A module thread may create the file again between the unlink and the
// rmdir; the rmdir then fails until the file is gone once more. After the
// rmdir nothing can create it.
void RemoveFolder(const std::string& folder, const std::string& file) noexcept {
    constexpr int kAttempts = 1000;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        ::unlink(file.c_str());
        // Both codes mean the folder is not empty, the one case where another round can help. Any
        // other failure, such as a folder already removed, ends the loop.
        if (::rmdir(folder.c_str()) == 0 || (errno != ENOTEMPTY && errno != EEXIST)) return;
    }
}

}  // namespace

TemporaryOutput::TemporaryOutput(std::string finalName) : finalName_(std::move(finalName)) {
    const std::filesystem::path target(finalName_);
    const std::string name = target.filename().string();
    // For "out/a.wav" the template is "out/.a.wav.XXXXXX". Staying beside the target lets Commit
    // use a plain rename, which cannot cross file systems.
    std::string folder = (target.parent_path() / ("." + name + ".XXXXXX")).string();
    auto& list = Temporaries();
    // Held from before the folder exists until it is listed, so that a removal of all temporaries
    // cannot run in between and miss it.
    std::lock_guard guard(list.lock);
    // mkdtemp picks a fresh name and makes the folder private (0700).
    if (::mkdtemp(folder.data()) == nullptr) throw OutputFileError("cannot write " + finalName_ + ": " + SystemText(errno));
    std::string file = (std::filesystem::path(folder) / name).string();
    // 0666: the file ends up with the permissions any new file gets.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Saved first, since rmdir may overwrite errno.
        const int error = errno;
        ::rmdir(folder.c_str());
        throw OutputFileError("cannot write " + finalName_ + ": " + SystemText(error));
    }
    ::close(fd);
    list.files.emplace(folder, file);
    folder_ = std::move(folder);
    path_ = std::move(file);
    live_ = true;
}

TemporaryOutput::~TemporaryOutput() { Discard(); }

void TemporaryOutput::Discard() noexcept {
    auto& list = Temporaries();
    std::lock_guard guard(list.lock);
    if (!live_) return;
    RemoveFolder(folder_, path_);
    list.files.erase(folder_);
    live_ = false;
}

void TemporaryOutput::Commit() {
    int error = 0;
    {
        auto& list = Temporaries();
        std::lock_guard guard(list.lock);
        // live_ alone is not enough: RemoveAllTemporaryOutputs may have deleted the file and
        // cleared the list.
        if (!live_ || list.files.count(folder_) == 0) throw OutputFileError("cannot write " + finalName_ + ": the file is gone");
        if (::rename(path_.c_str(), finalName_.c_str()) == 0) {
            ::rmdir(folder_.c_str());
            list.files.erase(folder_);
            list.committed.push_back(finalName_);
            live_ = false;
            return;
        }
        error = errno;
    }
    // Discard locks the same non-recursive mutex, so it must run after the guard's block has
    // ended.
    Discard();
    throw OutputFileError("cannot write " + finalName_ + ": " + SystemText(error));
}

// The zeros stay in the file, so ask only about an output that will not be committed.
std::string TemporaryOutput::WriteProblem() const {
    if (!live_) return {};
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return SystemText(errno);
    // More than a file system keeps in reserve for a small write.
    static const std::array<char, 256 * 1024> zeros{};
    std::string problem;
    for (std::size_t written = 0; written < zeros.size() && problem.empty();) {
        const ssize_t n = ::write(fd, zeros.data() + written, zeros.size() - written);
        // An interrupted write leaves problem empty and is tried again.
        if (n < 0 && errno != EINTR) problem = SystemText(errno);
        if (n == 0) break;
        if (n > 0) written += static_cast<std::size_t>(n);
    }
    // Some file systems report a full disk only when the data is flushed.
    if (problem.empty() && ::fsync(fd) != 0) problem = SystemText(errno);
    ::close(fd);
    return problem;
}

void RemoveAllTemporaryOutputs() noexcept {
    auto& list = Temporaries();
    std::lock_guard guard(list.lock);
    for (const auto& [folder, file] : list.files) RemoveFolder(folder, file);
    list.files.clear();
}

std::vector<std::string> CommittedOutputs() {
    auto& list = Temporaries();
    std::lock_guard guard(list.lock);
    return list.committed;
}

}  // namespace converter
