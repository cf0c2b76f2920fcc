#include "byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "module_error.h"

namespace riffdec {

namespace {

class FileStream final : public ByteStream {
public:
    explicit FileStream(int fd) : fd_(fd) {}
    ~FileStream() override { Close(); }

    bool Seek(std::uint64_t offset) override {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
        return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
    }

    std::uint32_t Read(void* buffer, std::uint32_t n) override {
        auto* out = static_cast<char*>(buffer);
        std::uint32_t done = 0;
        while (done < n) {
            const ssize_t got = ::read(fd_, out + done, n - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::uint32_t>(got);
        }
        return done;
    }

    std::uint64_t Tell() override {
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        return at < 0 ? 0 : static_cast<std::uint64_t>(at);
    }

    std::optional<std::uint64_t> Size() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(st.st_size);
    }

    void Close() override {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

class CallbackStream final : public ByteStream {
public:
    explicit CallbackStream(dmkit::StreamSettings& s) : s_(s) {}

    bool Seek(std::uint64_t offset) override {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
        std::int32_t target = static_cast<std::int32_t>(offset);
        return s_.SeekCallback(s_.InUserData, s_.StreamData, &target, 0) != 0;
    }

    std::uint32_t Read(void* buffer, std::uint32_t n) override {
        if (n > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return 0;
        std::int32_t got = 0;
        if (s_.ReadCallback(s_.InUserData, s_.StreamData, buffer, static_cast<std::int32_t>(n), &got) == 0) return 0;
        // A count outside 0..n cannot be trusted: count it as nothing read.
        if (got < 0 || static_cast<std::uint32_t>(got) > n) return 0;
        return static_cast<std::uint32_t>(got);
    }

    std::uint64_t Tell() override {
        std::int32_t at = 0;
        s_.SeekCallback(s_.InUserData, s_.StreamData, &at, 1);  // its answer is not looked at
        return at < 0 ? 0 : static_cast<std::uint64_t>(at);
    }

    std::optional<std::uint64_t> Size() override {
        std::int32_t size = 0;
        if (s_.GetSizeCallback(s_.InUserData, s_.StreamData, &size) == 0 || size < 0) return std::nullopt;
        return static_cast<std::uint64_t>(size);
    }

    void Close() override {
        if (!open_) return;
        open_ = false;
        if (s_.CloseCallback != nullptr) s_.CloseCallback(s_.InUserData, s_.StreamData);
    }

    bool open_ = true;

private:
    dmkit::StreamSettings& s_;
};

}  // namespace

std::unique_ptr<ByteStream> OpenFileStream(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw dmkit::ModuleError(errInput, "cannot open input file");
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    return std::make_unique<FileStream>(fd);
}

std::unique_ptr<ByteStream> OpenCallbackStream(dmkit::StreamSettings& s) {
    if (s.OpenCallback == nullptr || s.GetSizeCallback == nullptr || s.SeekCallback == nullptr ||
        s.ReadCallback == nullptr) {
        throw dmkit::ModuleError(errNoCallback, "input callback missing");
    }
    DmBool canSetPos = s.CanSetPos ? 1 : 0;
    if (s.OpenCallback(s.InUserData, &s.StreamData, &canSetPos) == 0) {
        throw dmkit::ModuleError(errInput, "input open callback refused");
    }
    s.CanSetPos = canSetPos != 0;
    auto stream = std::make_unique<CallbackStream>(s);
    if (!stream->Size()) {
        stream->Close();
        throw dmkit::ModuleError(errInput, "input size callback refused");
    }
    return stream;
}

}  // namespace riffdec
