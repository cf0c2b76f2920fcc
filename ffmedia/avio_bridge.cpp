/*
 * Connects FFmpeg's I/O callbacks to a ByteSource, with the bridge itself passed as the opaque
 * pointer. ReadPacket and Seek keep offset_ in step with the source, because relative seeks and
 * Inspect rely on it. A failed read sets failed_ for good, while a failed seek only returns an
 * error.
 */
#include "avio_bridge.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cstdio>

#include "media_error.h"

namespace ffmedia {

namespace {
constexpr int kBufferBytes = 64 * 1024;
}  // namespace

AvioBridge::AvioBridge(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (buffer == nullptr) throw MediaError(MediaError::Kind::Io, "no memory for the input buffer");
    context_ = avio_alloc_context(buffer, kBufferBytes, 0, this, &AvioBridge::ReadPacket, nullptr,
                                  source_->CanSeek() ? &AvioBridge::Seek : nullptr);
    if (context_ == nullptr) {
        // The destructor does not run when the constructor throws, and no context owns the buffer
        // yet.
        av_free(buffer);
        throw MediaError(MediaError::Kind::Io, "no memory for the input context");
    }
    context_->seekable = source_->CanSeek() ? AVIO_SEEKABLE_NORMAL : 0;
}

AvioBridge::~AvioBridge() {
    if (context_ != nullptr) {
        av_freep(&context_->buffer);  // FFmpeg may have replaced the buffer it was given
        avio_context_free(&context_);
    }
}

int AvioBridge::ReadPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<AvioBridge*>(opaque);
    if (size <= 0) return 0;
    const std::int64_t n = self->source_->Read(buffer, static_cast<std::size_t>(size));
    // A count above size breaks the source's contract and is treated as a failure, before it can
    // reach offset_.
    if (n < 0 || n > size) {
        self->failed_ = true;
        return AVERROR(EIO);
    }
    // FFmpeg expects the end as an error code of its own, not as a count of 0.
    if (n == 0) return AVERROR_EOF;
    self->offset_ += n;
    return static_cast<int>(n);
}

std::int64_t AvioBridge::Seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<AvioBridge*>(opaque);
    ByteSource& source = *self->source_;
    // A question about the size moves nothing, so offset_ stays as it is.
    if (whence & AVSEEK_SIZE) {
        const auto size = source.Size();
        return size ? *size : AVERROR(ENOSYS);
    }
    std::int64_t target = offset;
    // AVSEEK_FORCE is a flag added to the origin and has to be masked off before the comparison.
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            target = self->offset_ + offset;
            break;
        case SEEK_END: {
            const auto size = source.Size();
            if (!size) return AVERROR(ENOSYS);
            // With a size of 1000, an offset of -128 leads to 872.
            target = *size + offset;
            break;
        }
        default:
            return AVERROR(EINVAL);
    }
    if (target < 0 || !source.SeekTo(target)) return AVERROR(EIO);
    // Updated only once the source has moved, so a refused seek keeps the old offset.
    self->offset_ = target;
    return target;
}

}  // namespace ffmedia
