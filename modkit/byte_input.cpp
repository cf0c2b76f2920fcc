#include "byte_input.h"

#include <sys/stat.h>

#include <cstdio>

#include "caller_input.h"
#include "module_error.h"

namespace dmkit {

namespace {

class FileInput final : public ByteInput {
public:
    explicit FileInput(std::FILE* file) : file_(file) {}
    ~FileInput() override { std::fclose(file_); }

    std::int64_t Read(void* buffer, std::size_t n) override {
        const std::size_t got = std::fread(buffer, 1, n, file_);
        return got == 0 && std::ferror(file_) ? -1 : static_cast<std::int64_t>(got);
    }
    bool Seek(std::int64_t offset, int whence) override {
        return ::fseeko(file_, static_cast<off_t>(offset), whence) == 0;
    }
    std::int64_t Tell() override { return ::ftello(file_); }
    bool CanSeek() const override { return true; }
    std::optional<std::int64_t> Size() override {
        struct stat st {};
        if (::fstat(::fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        return static_cast<std::int64_t>(st.st_size);
    }

private:
    std::FILE* file_;
};

class CallerByteInput final : public ByteInput {
public:
    // Seekable when the open callback says so and there is a seek callback.
    explicit CallerByteInput(StreamSettings& s)
        : input_(s, CallerInput::Seeking::Optional), canSeek_(s.CanSetPos && input_.hasSeek()) {}

    std::int64_t Read(void* buffer, std::size_t n) override { return input_.Read(buffer, n); }

    bool Seek(std::int64_t offset, int whence) override {
        if (!canSeek_) return false;
        std::int64_t target = offset;
        if (whence == SEEK_CUR || whence == SEEK_END) {
            const std::int64_t base = whence == SEEK_CUR ? Tell() : input_.Size().value_or(-1);
            if (base < 0) return false;
            target += base;
        }
        return input_.SeekTo(target);
    }

    std::int64_t Tell() override {
        const auto offset = input_.Tell();
        return offset.answered && offset.at >= 0 ? offset.at : -1;
    }

    bool CanSeek() const override { return canSeek_; }
    std::optional<std::int64_t> Size() override { return input_.Size(); }

private:
    CallerInput input_;
    bool canSeek_;
};

}  // namespace

std::unique_ptr<ByteInput> OpenFileInput(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) throw ModuleError(errInput, "cannot open input file");
    return std::make_unique<FileInput>(file);
}

std::unique_ptr<ByteInput> OpenCallerByteInput(StreamSettings& s) {
    s.CanSetPos = true;  // unless the open callback says otherwise
    auto input = std::make_unique<CallerByteInput>(s);
    s.CanSetPos = input->CanSeek();
    return input;
}

}  // namespace dmkit
