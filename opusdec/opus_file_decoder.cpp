/*
 * Feeds a byte source to libopusfile through C callbacks and hands out the samples as
 * little-endian bytes. The constructor opens the stream and fixes the output format from the first
 * link. ReadPcm serves pending_ and calls DecodeMore when it is used up; DecodeMore refills it
 * from one library read, brought into the output layout. SeekFrame empties pending_ and clears the
 * end flags, so the next ReadPcm decodes from the new position.
 */
#include "opus_file_decoder.h"

#include <algorithm>
#include <limits>

#include "link_layout.h"
#include "module_error.h"
#include "vorbis_channel_order.h"

namespace opusdec {

namespace {

// The longest Opus packet, 120 ms, in the most channels a layout names: a
// link of more channels gets fewer frames per read.
constexpr std::size_t kDecodeSamples = 5760 * OpusFormat::kMaxChannels;

dmkit::ByteSource& Of(void* stream) { return *static_cast<dmkit::ByteSource*>(stream); }

int ReadFn(void* stream, unsigned char* ptr, int nbytes) {
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
    const std::int64_t got = Of(stream).Read(ptr, static_cast<std::size_t>(std::max(nbytes, 0)));
    return got < 0 ? -1 : static_cast<int>(got);
}

int SeekFn(void* stream, opus_int64 offset, int whence) { return Of(stream).Seek(offset, whence) ? 0 : -1; }

opus_int64 TellFn(void* stream) { return Of(stream).Tell(); }

// A source that cannot seek gets no seek or tell function, so libopusfile
// reads it as a stream. libopusfile never closes the source.
OpusFileCallbacks DecoderCallbacks(const dmkit::ByteSource& source) {
    if (!source.CanSeek()) return OpusFileCallbacks{&ReadFn, nullptr, nullptr, nullptr};
    return OpusFileCallbacks{&ReadFn, &SeekFn, &TellFn, nullptr};
}

// Works byte by byte, so the output is little-endian on any host: -2 is 0xFFFE and is stored as FE
// FF.
void PutLe16(std::uint8_t* out, std::int16_t sample) {
    const auto bits = static_cast<std::uint16_t>(sample);
    out[0] = static_cast<std::uint8_t>(bits & 0xFF);
    out[1] = static_cast<std::uint8_t>(bits >> 8);
}

}  // namespace

OpusFileDecoder::OpusFileDecoder(dmkit::ByteSource& source) {
    const OpusFileCallbacks callbacks = DecoderCallbacks(source);
    int error = 0;
    // The library keeps source's address for later reads, so source must outlive this object.
    file_ = op_open_callbacks(&source, &callbacks, nullptr, 0, &error);
    if (file_ == nullptr) throw dmkit::ModuleError(errInput, "not an Ogg Opus stream");
    const int channels = op_channel_count(file_, 0);
    if (channels < 1 || static_cast<std::uint32_t>(channels) > OpusFormat::kMaxChannels) {
        // The destructor does not run when a constructor throws, so the handle is freed here.
        op_free(file_);
        throw dmkit::ModuleError(errInput, "Opus stream of more channels than a WAV layout names");
    }
    op_set_dither_enabled(file_, 0);
    format_.channels = static_cast<std::uint32_t>(channels);
    seekable_ = op_seekable(file_) != 0;
    // Without seeking the length stays unset and the bit rate 0. Negative error codes are raised
    // to 0 before the unsigned casts.
    if (seekable_) {
        totalFrames_ = static_cast<std::uint64_t>(std::max<ogg_int64_t>(op_pcm_total(file_, -1), 0));
        format_.bitRate = static_cast<std::uint32_t>(
            std::clamp<opus_int32>(op_bitrate(file_, 0), 0, std::numeric_limits<opus_int32>::max()));
    }
    decoded_.resize(kDecodeSamples);
}

OpusFileDecoder::~OpusFileDecoder() { op_free(file_); }

const OpusTags* OpusFileDecoder::Tags() const { return op_tags(file_, 0); }

bool OpusFileDecoder::DecodeMore() {
    pending_.clear();
    pendingAt_ = 0;
    const std::uint32_t channels = format_.channels;
    const int room = static_cast<int>(decoded_.size());
    while (!ended_) {
        int link = 0;
        // Mono and stereo take libopusfile's stereo downmix of every link.
        const int frames = channels <= 2 ? op_read_stereo(file_, decoded_.data(), room)
                                         : op_read(file_, decoded_.data(), room, &link);
        if (frames == OP_HOLE) continue;  // the library has moved past the gap
        if (frames <= 0) {
            // Keeps later reads from calling the library again until a seek; a negative code marks
            // a short end, 0 a regular one.
            ended_ = true;
            endedShort_ = frames < 0;
            return false;
        }
        const auto count = static_cast<std::size_t>(frames);
        pending_.resize(count * channels);
        if (channels == 2) {
            std::copy_n(decoded_.begin(), pending_.size(), pending_.begin());
        } else if (channels == 1) {
            StereoToMono(decoded_.data(), pending_.data(), count);
        } else {
            const auto from = static_cast<std::uint32_t>(op_channel_count(file_, link));
            // Uses the link's own channel count, as nothing is mapped yet: 960 frames of 6
            // channels are 960 * 6 * 2 = 11520 bytes.
            dmkit::VorbisToWavOrder(reinterpret_cast<std::uint8_t*>(decoded_.data()), count * from * 2, from);
            if (from == channels) {
                std::copy_n(decoded_.begin(), pending_.size(), pending_.begin());
            } else {
                MapToLayout(decoded_.data(), from, pending_.data(), channels, count);
            }
        }
        return true;
    }
    return false;
}

std::size_t OpusFileDecoder::ReadPcm(std::uint8_t* out, std::size_t n) {
    while (pendingAt_ == pending_.size()) {
        if (!DecodeMore()) return 0;
    }
    // Whole frames only: n = 4099 in stereo gives 4099 / 4 = 1024 frames, so 2048 samples or 4096
    // bytes. n must cover at least one frame, since a result of 0 also means the end.
    const std::size_t samples = std::min(pending_.size() - pendingAt_, n / format_.FrameBytes() * format_.channels);
    for (std::size_t i = 0; i < samples; ++i) PutLe16(out + 2 * i, pending_[pendingAt_ + i]);
    pendingAt_ += samples;
    return samples * 2;
}

bool OpusFileDecoder::SeekFrame(std::uint64_t frame) {
    if (!seekable_ || frame > static_cast<std::uint64_t>(std::numeric_limits<ogg_int64_t>::max())) return false;
    // A failed seek leaves the pending samples and the end flags as they were.
    if (op_pcm_seek(file_, static_cast<ogg_int64_t>(frame)) != 0) return false;
    pending_.clear();
    pendingAt_ = 0;
    ended_ = false;
    endedShort_ = false;
    return true;
}

}  // namespace opusdec
