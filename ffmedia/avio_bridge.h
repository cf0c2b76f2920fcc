// An FFmpeg I/O context over a ByteSource: FFmpeg reads, seeks and asks the
// size through it. A failure of the source is remembered, so that the
// decoder can tell a broken source from a stream that merely ended.
#pragma once

#include <cstdint>
#include <memory>

#include "byte_source.h"

struct AVIOContext;

namespace ffmedia {

class AvioBridge {
public:
    // Throws MediaError(Io) when FFmpeg cannot allocate the context.
    explicit AvioBridge(std::unique_ptr<ByteSource> source);
    ~AvioBridge();
    AvioBridge(const AvioBridge&) = delete;
    AvioBridge& operator=(const AvioBridge&) = delete;

    AVIOContext* context() { return context_; }
    // Lets look read the source directly (between FFmpeg's reads), then puts
    // it back where FFmpeg left it.
    template <class Look>
    void Inspect(Look&& look) {
        look(*source_);
        source_->SeekTo(offset_);
    }
    bool sourceFailed() const { return failed_; }
    bool seekable() const { return source_->CanSeek(); }

private:
    static int ReadPacket(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);

    std::unique_ptr<ByteSource> source_;
    AVIOContext* context_ = nullptr;
    std::int64_t offset_ = 0;  // where the source stands
    bool failed_ = false;
};

}  // namespace ffmedia
