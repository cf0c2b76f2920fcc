/*
 * Drives a libmpg123 handle as a PcmDecoder. The library pulls its bytes through ReadFn and SeekFn
 * from a StartReplay, which the decoder only refers to and which must outlive it. The constructor
 * fixes the sample format, opens the stream and settles the length. After that ReadPcm advances
 * frame_ and sets the end flags, while a successful SeekFrame moves frame_ and clears them, so
 * decoding can resume after an end.
 */
#include "mpg123_decoder.h"

#include <cerrno>
#include <cstdio>
#include <limits>

#include "module_error.h"

namespace mp3dec {

namespace {

// A decoder that keeps answering without output nor end is given up on.
constexpr int kMaxEmptyReads = 64;

StartReplay& Of(void* handle) { return *static_cast<StartReplay*>(handle); }

mpg123_ssize_t ReadFn(void* handle, void* buffer, size_t n) {
    const std::int64_t got = Of(handle).Read(buffer, n);
    if (got < 0) errno = EIO;
    return static_cast<mpg123_ssize_t>(got);
}

off_t SeekFn(void* handle, off_t offset, int whence) {
    const std::int64_t at = Of(handle).Seek(offset, whence);
    if (at < 0) errno = ESPIPE;  // libmpg123 then reads the stream front to back
    return static_cast<off_t>(at);
}

// Every rate libmpg123 decodes, 16-bit signed, mono or stereo: the output
// takes the stream's own rate and channels, never a conversion.
void OnlySigned16(mpg123_handle* handle) {
    // Clearing the library's default formats has to come first, or the loop would merely add to
    // them and another encoding could be chosen.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i) {
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
}

}  // namespace

Mpg123Decoder::Mpg123Decoder(StartReplay& bytes, const MpegStart& start) : bytes_(bytes) {
    int error = MPG123_OK;
    handle_ = mpg123_new(nullptr, &error);
    if (handle_ == nullptr) throw dmkit::ModuleError(errInput, "libmpg123 has no decoder");
    long flags = MPG123_GAPLESS | MPG123_QUIET;
    if (!bytes.seekable()) flags |= MPG123_SEEKBUFFER;  // peeks ahead for a surer sync
    mpg123_param(handle_, MPG123_ADD_FLAGS, flags, 0.0);
    mpg123_param(handle_, MPG123_REMOVE_FLAGS, MPG123_FUZZY, 0.0);  // seeks land on the exact sample
    OnlySigned16(handle_);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // The callbacks must be in place before the open, which hands them &bytes_ as their handle.
    // Asking for the format then makes the library parse up to the first frame, so data without
    // one fails here and not at the first read.
    if (mpg123_replace_reader_handle(handle_, &ReadFn, &SeekFn, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle_, &bytes_) != MPG123_OK ||
        mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        (channels != 1 && channels != 2) || encoding != MPG123_ENC_SIGNED_16) {
        // A constructor that throws never runs its destructor, so the handle has to be freed here.
        mpg123_delete(handle_);
        throw dmkit::ModuleError(errInput, "no MPEG audio stream");
    }
    rate_ = static_cast<std::uint32_t>(rate);
    channels_ = static_cast<std::uint32_t>(channels);
    mpg123_info2(handle_, &info_);
    // Without a header that states it, only a scan of every frame knows the length.
    if (bytes.seekable() && !start.statesLength()) mpg123_scan(handle_);
    const off_t length = mpg123_length(handle_);
    // When the stream neither seeks nor states its length, the library's figure is at best an
    // estimate. playable_ then stays empty and ReadPcm cannot tell a cut-off stream from a
    // complete one.
    if ((bytes.seekable() || start.statesLength()) && length >= 0) playable_ = static_cast<std::uint64_t>(length);
}

Mpg123Decoder::~Mpg123Decoder() { mpg123_delete(handle_); }

std::uint64_t Mpg123Decoder::EncodedSamples() {
    const off_t frames = mpg123_framelength(handle_);
    const int perFrame = mpg123_spf(handle_);
    // Either value can be zero or negative when unknown, and the result is then 0. For example,
    // 100 frames of 1152 samples make 115200.
    return frames > 0 && perFrame > 0 ? static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(perFrame) : 0;
}

void Mpg123Decoder::Tags(mpg123_id3v1** v1, mpg123_id3v2** v2) {
    *v1 = nullptr;
    *v2 = nullptr;
    // Both pointers are reset on failure, so a caller need only test them for null.
    if (mpg123_id3(handle_, v1, v2) != MPG123_OK) {
        *v1 = nullptr;
        *v2 = nullptr;
    }
}

bool Mpg123Decoder::SameFormat() {
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    return mpg123_getformat(handle_, &rate, &channels, &encoding) == MPG123_OK &&
           static_cast<std::uint32_t>(rate) == rate_ && static_cast<std::uint32_t>(channels) == channels_ &&
           encoding == MPG123_ENC_SIGNED_16;
}

void Mpg123Decoder::End(bool endedShort) {
    ended_ = true;
    endedShort_ = endedShort;
}

std::size_t Mpg123Decoder::ReadPcm(std::uint8_t* out, std::size_t n) {
    // Only whole PCM frames are requested: with 4 bytes per frame, 4099 becomes 4096. An n below
    // one frame becomes 0, and the call returns 0 without marking an end.
    n -= n % FrameBytes();
    for (int empty = 0; !ended_ && n > 0; ++empty) {
        std::size_t done = 0;
        const int result = mpg123_read(handle_, out, n, &done);
        // Output is looked at before the status, so samples that arrive together with a status
        // other than MPG123_OK are still delivered.
        if (done > 0) {
            frame_ += done / FrameBytes();
            return done;
        }
        if (result == MPG123_NEW_FORMAT) {
            // The library also announces a format that equals the current one, at the start for
            // instance. Reading then simply goes on.
            if (!SameFormat()) End(true);  // the rest cannot go out through an output opened for the first format
        } else if (result == MPG123_DONE) {
            // With 100000 playable frames and 90000 delivered, the end counts as short. Without a
            // known length it never does here.
            End(playable_ && frame_ < *playable_);
        } else if (result != MPG123_OK || empty >= kMaxEmptyReads) {
            End(true);
        }
    }
    return 0;
}

bool Mpg123Decoder::SeekFrame(std::uint64_t frame) {
    if (!bytes_.seekable() || frame > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    const off_t at = mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET);
    // Landing on any other sample counts as a failure, because frame_ would no longer match the
    // position reported by the library.
    if (at < 0 || static_cast<std::uint64_t>(at) != frame) return false;
    frame_ = frame;
    ended_ = false;
    endedShort_ = false;
    return true;
}

}  // namespace mp3dec
