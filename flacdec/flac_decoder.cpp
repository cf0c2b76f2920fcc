/*
 * Decodes one FLAC stream through libFLAC, which pulls bytes and pushes results through static
 * callbacks that run inside the library calls made here. Construction reads the metadata into
 * format_; after that ReadPcm runs the library one step at a time, OnWrite packs each decoded
 * frame into pending_, and ReadPcm hands that buffer out in pieces. SeekFrame drops the buffer and
 * moves the library. What the callbacks meet is kept in flags, since they cannot throw through the
 * library; the MD5 check uses the shared state to decide whether the signature can be judged at
 * all.
 */
#include "flac_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "module_error.h"
#include "pcm_packing.h"

namespace flacdec {

namespace {

constexpr std::size_t kSignatureBytes = 4;
// OnMetadata ignores a STREAMINFO outside these bounds, so the packing code only sees depths and
// channel counts it can handle.
constexpr std::uint32_t kMaxChannels = 8;
constexpr std::uint32_t kMinBits = 4;
constexpr std::uint32_t kMaxBits = 32;

// The library hands back as self the this pointer that Start gave it at initialisation.
FlacDecoder& Of(void* self) { return *static_cast<FlacDecoder*>(self); }

}  // namespace

FlacDecoder::FlacDecoder(dmkit::ByteSource& source) : source_(source) {
    // What the stream starts with decides between the native and the Ogg
    // decoder; those bytes are handed to the decoder again as its first ones.
    head_.resize(kSignatureBytes);
    // A source may return fewer bytes than asked, so this reads on until four are there or the
    // source ends or fails. A shorter head is kept at its real length, and the signature test then
    // compares no bytes that never arrived.
    std::size_t got = 0;
    while (got < head_.size()) {
        const std::int64_t n = source_.Read(head_.data() + got, head_.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    head_.resize(got);
    const auto startsWith = [&](const char* signature) {
        const std::size_t n = std::strlen(signature);
        return got >= n && std::memcmp(head_.data(), signature, n) == 0;
    };
    const bool ogg = startsWith("OggS");
    // A native stream may begin with an ID3v2 tag, which the library skips.
    if (!ogg && !startsWith("fLaC") && !startsWith("ID3")) throw dmkit::ModuleError(errInput, "not a FLAC stream");

    size_ = dmkit::SourceSize(source_);
    seekable_ = size_ >= 0;
    // The destructor does not run for an object whose constructor throws, so the library objects
    // are freed here.
    try {
        Start(ogg);
    } catch (...) {
        Release();
        throw;
    }
}

FlacDecoder::~FlacDecoder() { Release(); }

// Clears each pointer after freeing it, so a second call does nothing.
void FlacDecoder::Release() {
    if (decoder_ != nullptr) FLAC__stream_decoder_delete(decoder_);
    decoder_ = nullptr;
    if (comments_ != nullptr) FLAC__metadata_object_delete(comments_);
    comments_ = nullptr;
}

void FlacDecoder::Start(bool ogg) {
    decoder_ = FLAC__stream_decoder_new();
    if (decoder_ == nullptr) throw dmkit::ModuleError(errNoMemory, "no memory for the FLAC decoder");
    // Both settings must come before the init call, as the library refuses them afterwards.
    // Without the second, only STREAMINFO would reach OnMetadata.
    FLAC__stream_decoder_set_md5_checking(decoder_, true);
    FLAC__stream_decoder_set_metadata_respond(decoder_, FLAC__METADATA_TYPE_VORBIS_COMMENT);
    // Seek, tell and length go in together or not at all: the library rejects a seek callback that
    // lacks the others, and null ones mark a stream it can only read forwards.
    const auto seek = seekable_ ? &OnSeek : nullptr;
    const auto tell = seekable_ ? &OnTell : nullptr;
    const auto length = seekable_ ? &OnLength : nullptr;
    const FLAC__StreamDecoderInitStatus status =
        ogg ? FLAC__stream_decoder_init_ogg_stream(decoder_, &OnRead, seek, tell, length, &OnEof, &OnWrite,
                                                   &OnMetadata, &OnError, this)
            : FLAC__stream_decoder_init_stream(decoder_, &OnRead, seek, tell, length, &OnEof, &OnWrite, &OnMetadata,
                                               &OnError, this);
    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK) throw dmkit::ModuleError(errInput, "FLAC decoder refused");
    // OnMetadata runs inside this call. It cannot report an unusable STREAMINFO itself, so it
    // leaves hasStreamInfo_ false and the failure is raised here.
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_) || !hasStreamInfo_) {
        throw dmkit::ModuleError(errInput, "not a FLAC stream");
    }
    if (size_ > 0 && format_.totalFrames > 0) {
        // Bits divided by seconds: 5,000,000 bytes with 8,820,000 frames at 44,100 Hz last 200 s
        // and give 200,000 bit/s. The cap keeps the conversion to an integer within range.
        const double bitsPerSecond = static_cast<double>(size_) * 8.0 * format_.rate /
                                     static_cast<double>(format_.totalFrames);
        format_.averageBitrate = static_cast<std::uint32_t>(
            std::min(bitsPerSecond, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
    }
}

FLAC__StreamDecoderReadStatus FlacDecoder::OnRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                  void* self) {
    FlacDecoder& d = Of(self);
    std::size_t given = 0;
    // The bytes the constructor took come first, then the source fills the rest: a first request
    // for 8192 gets 4 from head_ and up to 8188 from the source.
    if (d.headAt_ < d.head_.size()) {
        given = std::min(*bytes, d.head_.size() - d.headAt_);
        std::memcpy(buffer, d.head_.data() + d.headAt_, given);
        d.headAt_ += given;
    }
    if (given < *bytes) {
        const std::int64_t n = d.source_.Read(buffer + given, *bytes - given);
        if (n < 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        d.sourceEnded_ = n == 0;
        given += static_cast<std::size_t>(n);
    }
    *bytes = given;
    return given == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus FlacDecoder::OnSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* self) {
    FlacDecoder& d = Of(self);
    if (offset > static_cast<FLAC__uint64>(std::numeric_limits<std::int64_t>::max()) ||
        !d.source_.Seek(static_cast<std::int64_t>(offset), SEEK_SET)) {
        return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }
    // The source now stands at the offset itself, so unread head bytes must not be served before
    // its data.
    d.headAt_ = d.head_.size();
    d.sourceEnded_ = false;
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus FlacDecoder::OnTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self) {
    FlacDecoder& d = Of(self);
    // The source is ahead of the library by the head bytes not yet handed over: right after
    // construction it stands at 4, and the library is told 0.
    const std::int64_t at = d.source_.Tell() - static_cast<std::int64_t>(d.head_.size() - d.headAt_);
    if (at < 0) return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    *offset = static_cast<FLAC__uint64>(at);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus FlacDecoder::OnLength(const FLAC__StreamDecoder*, FLAC__uint64* length, void* self) {
    *length = static_cast<FLAC__uint64>(Of(self).size_);
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

// Set by a read that brought nothing and cleared by OnSeek, so a stream read to its end can be
// decoded again after a seek.
FLAC__bool FlacDecoder::OnEof(const FLAC__StreamDecoder*, void* self) { return Of(self).sourceEnded_; }

FLAC__StreamDecoderWriteStatus FlacDecoder::OnWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                    const FLAC__int32* const buffer[], void* self) {
    FlacDecoder& d = Of(self);
    // The output was opened for STREAMINFO's format; a frame in another one cannot go out.
    if (frame->header.channels != d.format_.channels || frame->header.bits_per_sample != d.format_.sourceBits) {
        d.damaged_ = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const std::size_t frames = frame->header.blocksize;
    try {
        // Replaces the whole buffer, which is why ReadPcm decodes only once it is used up. An
        // allocation failure must not unwind through the C library, so it becomes an abort that
        // ReadPcm sees as a failed step.
        d.pending_.resize(frames * d.format_.FrameBytes());
    } catch (const std::bad_alloc&) {
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    PackFrames(buffer, d.format_.channels, frames, d.format_.sourceBits, d.pending_.data());
    d.pendingAt_ = 0;
    d.decodedFrames_ += frames;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacDecoder::OnMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self) {
    FlacDecoder& d = Of(self);
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO && !d.hasStreamInfo_) {
        const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
        if (info.channels < 1 || info.channels > kMaxChannels || info.sample_rate < 1 ||
            info.bits_per_sample < kMinBits || info.bits_per_sample > kMaxBits) {
            return;
        }
        d.format_.channels = info.channels;
        d.format_.rate = info.sample_rate;
        d.format_.sourceBits = info.bits_per_sample;
        d.format_.bits = ContainerBits(info.bits_per_sample);
        d.format_.totalFrames = info.total_samples;
        static constexpr FLAC__byte kNoSignature[sizeof info.md5sum] = {};
        d.hasMd5_ = std::memcmp(info.md5sum, kNoSignature, sizeof kNoSignature) != 0;
        d.hasStreamInfo_ = true;
    } else if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT && d.comments_ == nullptr) {
        // The library's block is valid only during the callback, so a copy is kept until Release.
        // Only the first comment block counts.
        d.comments_ = FLAC__metadata_object_clone(metadata);
    }
}

void FlacDecoder::OnError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self) {
    // Lost sync alone is bytes between frames (a tag, padding); any frame lost
    // with it shows as a stream shorter than its STREAMINFO.
    if (status != FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC) Of(self).damaged_ = true;
}

std::size_t FlacDecoder::ReadPcm(std::uint8_t* out, std::size_t n) {
    // A step may deliver no samples, for instance when the library skips damaged data, so this
    // repeats until a frame arrives or the stream ends. Samples already decoded still go out after
    // ended_ or finished_ is set.
    while (pendingAt_ >= pending_.size()) {
        if (ended_ || finished_) return 0;
        pending_.clear();
        pendingAt_ = 0;
        if (!FLAC__stream_decoder_process_single(decoder_)) {
            ended_ = true;
            damaged_ = true;  // a read failure, a frame in another format, no memory
        } else if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_END_OF_STREAM) {
            ended_ = true;
        }
    }
    const std::size_t frameBytes = format_.FrameBytes();
    // Rounds the request down to whole frames: with 24-bit stereo, 6 bytes a frame, a request for
    // 4096 yields at most 4092.
    const std::size_t take = std::min(n - n % frameBytes, pending_.size() - pendingAt_);
    std::memcpy(out, pending_.data() + pendingAt_, take);
    pendingAt_ += take;
    return take;
}

bool FlacDecoder::SeekFrame(std::uint64_t frame) {
    if (!seekable_ || finished_) return false;
    pending_.clear();
    pendingAt_ = 0;
    seeked_ = true;
    const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_);
    // The library refuses to seek from either of these states; a flush returns it to looking for a
    // frame.
    if (state == FLAC__STREAM_DECODER_SEEK_ERROR || state == FLAC__STREAM_DECODER_ABORTED) {
        FLAC__stream_decoder_flush(decoder_);
    }
    ended_ = false;
    // On success the library has already called OnWrite with samples starting at the target frame,
    // so pending_ must not be cleared here.
    if (FLAC__stream_decoder_seek_absolute(decoder_, frame)) return true;
    if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_SEEK_ERROR) {
        FLAC__stream_decoder_flush(decoder_);
    }
    pending_.clear();
    ended_ = true;  // until a seek lands
    return false;
}

// Counts frames the library has written, not those ReadPcm handed out. Without a stated length,
// only reaching the end tells that the stream is complete.
bool FlacDecoder::DecodedWhole() const {
    if (seeked_) return false;
    return format_.totalFrames > 0 ? decodedFrames_ >= format_.totalFrames : ended_;
}

bool FlacDecoder::Md5Mismatch() {
    if (!finished_ && hasMd5_ && DecodedWhole()) {
        // Finishing is what compares the signatures, and it can be done once, as it leaves the
        // decoder uninitialised. finished_ therefore bars further decoding and seeking, and later
        // calls return the stored result.
        finished_ = true;
        md5Mismatch_ = !FLAC__stream_decoder_finish(decoder_);
    }
    return md5Mismatch_;
}

}  // namespace flacdec
