/*
 * Puts two byte sources behind one interface. OpenFileStream checks a path and hands the
 * descriptor to a FileStream, which works by system calls; OpenCallbackStream builds a
 * CallbackStream, which forwards to a CallerInput over the caller's settings. Both classes reduce
 * failures to false, a short count, 0 or nothing, so only opening reports an error by throwing. A
 * file read starts wherever the last seek or read left the descriptor.
 */
#include "byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "caller_input.h"
#include "module_error.h"

namespace riffdec {

namespace {

class FileStream final : public ByteStream {
public:
    // Takes ownership of fd, which the destructor closes.
    explicit FileStream(int fd) : fd_(fd) {}
    ~FileStream() override { Close(); }

    bool Seek(std::uint64_t offset) override {
        // off_t is signed: a larger offset would turn negative in the cast.
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
        return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
    }

    std::uint32_t Read(void* buffer, std::uint32_t n) override {
        auto* out = static_cast<char*>(buffer);
        std::uint32_t done = 0;
        // One read may return less than asked, as from a pipe, so the loop goes on until n bytes,
        // the end or an error.
        while (done < n) {
            const ssize_t got = ::read(fd_, out + done, n - done);
            // A signal that interrupts the call is no failure; the same read is tried again.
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
            // Makes a second Close harmless, such as the destructor's after an explicit one; the
            // old number may by then belong to another open file.
            fd_ = -1;
        }
    }

private:
    int fd_;
};

class CallbackStream final : public ByteStream {
public:
    explicit CallbackStream(dmkit::StreamSettings& s) : input_(s, dmkit::CallerInput::Seeking::Required) {}

    bool Seek(std::uint64_t offset) override {
        return offset <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
               input_.SeekTo(static_cast<std::int64_t>(offset));
    }

    std::uint32_t Read(void* buffer, std::uint32_t n) override {
        const std::int64_t got = input_.Read(buffer, n);
        // A negative answer must not reach the cast: -1 would become a count of 4294967295.
        return got < 0 ? 0 : static_cast<std::uint32_t>(got);
    }

    std::uint64_t Tell() override {
        const std::int64_t at = input_.Tell().at;  // its answer is not looked at
        return at < 0 ? 0 : static_cast<std::uint64_t>(at);
    }

    std::optional<std::uint64_t> Size() override {
        const auto size = input_.Size();
        if (!size) return std::nullopt;
        return static_cast<std::uint64_t>(*size);
    }

    void Close() override { input_.Close(); }

private:
    dmkit::CallerInput input_;
};

}  // namespace

std::unique_ptr<ByteStream> OpenFileStream(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw dmkit::ModuleError(errInput, "cannot open input file");
    struct stat st {};
    // Opening a directory read-only succeeds, so it has to be refused here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw dmkit::ModuleError(errInput, "input is not a readable file");
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    return std::make_unique<FileStream>(fd);
}

std::unique_ptr<ByteStream> OpenCallbackStream(dmkit::StreamSettings& s) {
    return std::make_unique<CallbackStream>(s);
}

}  // namespace riffdec
