/*
 * Adapts a ByteSource to the C callbacks of libvorbisfile, which hands the source back as an
 * untyped datasource pointer.
 */
#include "byte_source.h"

#include <cerrno>

namespace vorbdec {

namespace {

// datasource must have been passed in as a ByteSource pointer; the cast cannot check it.
ByteSource& Of(void* datasource) { return *static_cast<ByteSource*>(datasource); }

std::size_t ReadFn(void* buffer, std::size_t size, std::size_t count, void* datasource) {
    const std::int64_t got = Of(datasource).Read(buffer, size * count);
    // The decoder tells a failure from the end by errno.
    if (got < 0) {
        errno = EIO;
        return 0;
    }
    // Like fread, counts items rather than bytes; a size of 0 must not divide.
    return static_cast<std::size_t>(got) / (size == 0 ? 1 : size);
}

int SeekFn(void* datasource, ogg_int64_t offset, int whence) {
    return Of(datasource).Seek(offset, whence) ? 0 : -1;
}

long TellFn(void* datasource) { return static_cast<long>(Of(datasource).Tell()); }

}  // namespace

ov_callbacks DecoderCallbacks(const ByteSource& source) {
    if (!source.CanSeek()) return ov_callbacks{&ReadFn, nullptr, nullptr, nullptr};
    return ov_callbacks{&ReadFn, &SeekFn, nullptr, &TellFn};
}

}  // namespace vorbdec
