#include "byte_source.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "module_error.h"

namespace vorbdec {

namespace {

class FileSource final : public ByteSource {
public:
    explicit FileSource(std::FILE* file) : file_(file) {}
    ~FileSource() override { std::fclose(file_); }

    std::int64_t Read(void* buffer, std::size_t n) override {
        const std::size_t got = std::fread(buffer, 1, n, file_);
        return got == 0 && std::ferror(file_) ? -1 : static_cast<std::int64_t>(got);
    }
    bool Seek(std::int64_t offset, int whence) override {
        return ::fseeko(file_, static_cast<off_t>(offset), whence) == 0;
    }
    std::int64_t Tell() override { return ::ftello(file_); }
    // A pipe also arrives here; its failing seek makes the decoder read it as a stream.
    bool CanSeek() const override { return true; }

private:
    std::FILE* file_;
};

class CallbackSource final : public ByteSource {
public:
    CallbackSource(dmkit::StreamSettings& s, bool canSeek) : s_(s), canSeek_(canSeek) {}
    ~CallbackSource() override {
        if (s_.CloseCallback != nullptr) s_.CloseCallback(s_.InUserData, s_.StreamData);
    }

    std::int64_t Read(void* buffer, std::size_t n) override {
        const auto want = static_cast<std::int32_t>(std::min<std::size_t>(n, std::numeric_limits<std::int32_t>::max()));
        std::int32_t got = 0;
        if (s_.ReadCallback(s_.InUserData, s_.StreamData, buffer, want, &got) == 0) return -1;
        // A count outside 0..want cannot be trusted.
        return got < 0 || got > want ? -1 : got;
    }

    bool Seek(std::int64_t offset, int whence) override {
        std::int64_t target = offset;
        if (whence == SEEK_CUR || whence == SEEK_END) {
            const std::int64_t base = whence == SEEK_CUR ? Tell() : Size();
            if (base < 0) return false;
            target += base;
        }
        if (target < 0 || target > std::numeric_limits<std::int32_t>::max()) return false;
        auto pos = static_cast<std::int32_t>(target);
        return s_.SeekCallback(s_.InUserData, s_.StreamData, &pos, 0) != 0;
    }

    std::int64_t Tell() override {
        std::int32_t at = 0;
        if (s_.SeekCallback(s_.InUserData, s_.StreamData, &at, 1) == 0 || at < 0) return -1;
        return at;
    }

    std::int64_t Size() {
        std::int32_t size = 0;
        if (s_.GetSizeCallback(s_.InUserData, s_.StreamData, &size) == 0 || size < 0) return -1;
        return size;
    }

    bool CanSeek() const override { return canSeek_; }

private:
    dmkit::StreamSettings& s_;
    bool canSeek_;
};

ByteSource& Of(void* datasource) { return *static_cast<ByteSource*>(datasource); }

std::size_t ReadFn(void* buffer, std::size_t size, std::size_t count, void* datasource) {
    const std::int64_t got = Of(datasource).Read(buffer, size * count);
    // The decoder tells a failure from the end by errno.
    if (got < 0) {
        errno = EIO;
        return 0;
    }
    return static_cast<std::size_t>(got) / (size == 0 ? 1 : size);
}

int SeekFn(void* datasource, ogg_int64_t offset, int whence) {
    return Of(datasource).Seek(offset, whence) ? 0 : -1;
}

long TellFn(void* datasource) { return static_cast<long>(Of(datasource).Tell()); }

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) throw dmkit::ModuleError(errInput, "cannot open input file");
    return std::make_unique<FileSource>(file);
}

std::unique_ptr<ByteSource> OpenCallbackSource(dmkit::StreamSettings& s) {
    if (s.OpenCallback == nullptr || s.GetSizeCallback == nullptr || s.ReadCallback == nullptr) {
        throw dmkit::ModuleError(errNoCallback, "input callback missing");
    }
    DmBool canSetPos = 1;
    if (s.OpenCallback(s.InUserData, &s.StreamData, &canSetPos) == 0) {
        throw dmkit::ModuleError(errInput, "input open callback refused");
    }
    s.CanSetPos = canSetPos != 0 && s.SeekCallback != nullptr;
    auto source = std::make_unique<CallbackSource>(s, s.CanSetPos);
    if (source->Size() < 0) throw dmkit::ModuleError(errInput, "input size callback refused");
    return source;
}

ov_callbacks DecoderCallbacks(const ByteSource& source) {
    if (!source.CanSeek()) return ov_callbacks{&ReadFn, nullptr, nullptr, nullptr};
    return ov_callbacks{&ReadFn, &SeekFn, nullptr, &TellFn};
}

}  // namespace vorbdec
