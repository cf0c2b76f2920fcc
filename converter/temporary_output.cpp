#include "temporary_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <system_error>

namespace converter {

namespace {

struct TemporaryList {
    std::mutex lock;
    std::set<std::string> paths;
    std::vector<std::string> committed;
};

TemporaryList& Temporaries() {
    static TemporaryList list;
    return list;
}

std::string SystemText(int error) { return std::error_code(error, std::generic_category()).message(); }

// Six characters that make a name unlikely to be taken; O_EXCL settles the rest.
std::string RandomSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned> counter{0};
    std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()) ^ (counter++ * 2654435761u));
    std::string suffix(6, 'x');
    for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
    return suffix;
}

constexpr int kNameAttempts = 100;

}  // namespace

TemporaryOutput::TemporaryOutput(std::string finalName) : finalName_(std::move(finalName)) {
    const std::filesystem::path target(finalName_);
    const std::filesystem::path folder = target.parent_path();
    const std::string stem = "." + target.filename().string() + ".";
    int error = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
        std::string candidate = (folder / (stem + RandomSuffix())).string();
        auto& list = Temporaries();
        std::lock_guard guard(list.lock);
        // 0666: the file ends up with the permissions any new file gets.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = errno;
            continue;
        }
        ::close(fd);
        list.paths.insert(candidate);
        path_ = std::move(candidate);
        live_ = true;
        return;
    }
    throw OutputFileError("cannot write " + finalName_ + ": " + SystemText(error));
}

TemporaryOutput::~TemporaryOutput() { Discard(); }

void TemporaryOutput::Discard() noexcept {
    if (!live_) return;
    auto& list = Temporaries();
    std::lock_guard guard(list.lock);
    ::unlink(path_.c_str());
    list.paths.erase(path_);
    live_ = false;
}

void TemporaryOutput::Commit() {
    int error = 0;
    {
        auto& list = Temporaries();
        std::lock_guard guard(list.lock);
        if (!live_) throw OutputFileError("cannot write " + finalName_ + ": the file is gone");
        if (::rename(path_.c_str(), finalName_.c_str()) == 0) {
            list.paths.erase(path_);
            list.committed.push_back(finalName_);
            live_ = false;
            return;
        }
        error = errno;
    }
    Discard();
    throw OutputFileError("cannot write " + finalName_ + ": " + SystemText(error));
}

std::string TemporaryOutput::WriteProblem() const {
    if (!live_) return {};
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return SystemText(errno);
    // More than a file system keeps in reserve for a small write.
    static const std::array<char, 256 * 1024> zeros{};
    std::string problem;
    for (std::size_t written = 0; written < zeros.size() && problem.empty();) {
        const ssize_t n = ::write(fd, zeros.data() + written, zeros.size() - written);
        if (n < 0 && errno != EINTR) problem = SystemText(errno);
        if (n == 0) break;
        if (n > 0) written += static_cast<std::size_t>(n);
    }
    if (problem.empty() && ::fsync(fd) != 0) problem = SystemText(errno);
    ::close(fd);
    return problem;
}

void RemoveAllTemporaryOutputs() noexcept {
    auto& list = Temporaries();
    std::lock_guard guard(list.lock);
    for (const auto& path : list.paths) ::unlink(path.c_str());
    list.paths.clear();
}

std::vector<std::string> CommittedOutputs() {
    auto& list = Temporaries();
    std::lock_guard guard(list.lock);
    return list.committed;
}

}  // namespace converter
