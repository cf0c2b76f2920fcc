/*
 * Lets a decoder read bytes the same way from a stdio file or, through CallerInput, from the
 * caller's callbacks. OpenInputSource picks the source by InputMode; whoever holds the returned
 * object owns it, and destroying it closes the file or the caller's stream. CanSetPos in the
 * shared settings starts as true, may be changed by the open callback, and ends up holding the
 * final answer.
 */
#include "byte_input.h"

#include <sys/stat.h>

#include <cstdio>

#include "caller_input.h"
#include "module_error.h"

namespace dmkit {

namespace {

class FileSource final : public ByteSource {
public:
    explicit FileSource(std::FILE* file) : file_(file) {}
    ~FileSource() override { std::fclose(file_); }

    std::int64_t Read(void* buffer, std::size_t n) override {
        const std::size_t got = std::fread(buffer, 1, n, file_);
        // The error flag counts only when nothing arrived, so bytes read before a failure are
        // still delivered.
        return got == 0 && std::ferror(file_) ? -1 : static_cast<std::int64_t>(got);
    }
    bool Seek(std::int64_t offset, int whence) override {
        return ::fseeko(file_, static_cast<off_t>(offset), whence) == 0;
    }
    std::int64_t Tell() override { return ::ftello(file_); }
    // A pipe also arrives here; its failing seek makes the decoder read it as a stream.
    bool CanSeek() const override { return true; }
    std::optional<std::int64_t> Size() override {
        struct stat st {};
        if (::fstat(::fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        return static_cast<std::int64_t>(st.st_size);
    }

private:
    std::FILE* file_;
};

class CallbackSource final : public ByteSource {
public:
    // Seekable when the open callback says so and there is a seek callback.
    explicit CallbackSource(StreamSettings& s)
        : input_(s, CallerInput::Seeking::Optional), canSeek_(s.CanSetPos && input_.hasSeek()) {}

    std::int64_t Read(void* buffer, std::size_t n) override { return input_.Read(buffer, n); }

    bool Seek(std::int64_t offset, int whence) override {
        if (!canSeek_) return false;
        std::int64_t target = offset;
        if (whence == SEEK_CUR || whence == SEEK_END) {
            // The seek callback is given offsets from the start, so the others are converted
            // first: at offset 1000, a SEEK_CUR of -200 becomes 800. A base of -1, position or
            // size unknown, fails the seek.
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
    // Must stay declared after input_: its initializer reads CanSetPos, which the construction of
    // input_ has just updated.
    bool canSeek_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) throw ModuleError(errInput, "cannot open input file");
    return std::make_unique<FileSource>(file);
}

std::unique_ptr<ByteSource> OpenCallbackSource(StreamSettings& s) {
    s.CanSetPos = true;  // unless the open callback says otherwise
    auto source = std::make_unique<CallbackSource>(s);
    // Also turns false when the open callback left it true but there is no seek callback.
    s.CanSetPos = source->CanSeek();
    return source;
}

std::unique_ptr<ByteSource> OpenInputSource(StreamSettings& s) {
    if (s.InputMode == imCallback) return OpenCallbackSource(s);  // the open callback tells whether it can seek
    auto source = OpenFileSource(s.InputName.value_or(""));
    s.CanSetPos = true;
    return source;
}

std::int64_t SourceSize(ByteSource& source) {
    if (!source.CanSeek()) return -1;
    const std::int64_t back = source.Tell();
    if (back < 0 || !source.Seek(0, SEEK_END)) return -1;
    const std::int64_t size = source.Tell();
    // If the move back fails, the decoder would go on from the wrong place, so the size is
    // withheld.
    return source.Seek(back, SEEK_SET) ? size : -1;
}

}  // namespace dmkit
