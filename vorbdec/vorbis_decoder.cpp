#include "vorbis_decoder.h"

#include <algorithm>
#include <limits>

#include "vorbis_channel_order.h"
#include "module_error.h"

namespace vorbdec {

namespace {

constexpr int kLittleEndian = 0;
constexpr int kWordBytes = 2;
constexpr int kSigned = 1;

// libvorbis builds a link's decoding tables the first time a decoder is set
// up for it. When that fails (seen: a codebook whose code lengths describe no
// Huffman tree) it keeps the half-built tables, and the next set-up, which
// libvorbisfile makes after any seek or read that follows the failure, takes
// them as complete and divides by zero in the residue decoder. So each link
// is set up once here, before libvorbisfile can; a link that fails loses its
// setup, after which every set-up of it fails cleanly.
bool SetUpOnce(vorbis_info* info) {
    vorbis_dsp_state dsp{};  // cleared: a set-up that fails early clears it unset
    if (vorbis_synthesis_init(&dsp, info) == 0) {
        vorbis_dsp_clear(&dsp);
        return true;
    }
    vorbis_info_clear(info);  // its channels and rate read 0 from now on
    return false;
}

}  // namespace

VorbisDecoder::VorbisDecoder(ByteSource& source) {
    // On failure the library has already released what it built.
    if (ov_open_callbacks(&source, &file_, nullptr, 0, DecoderCallbacks(source)) != 0) {
        throw dmkit::ModuleError(errInput, "not an Ogg Vorbis stream");
    }
    const vorbis_info* first = ov_info(&file_, 0);
    if (first == nullptr || first->channels < 1 || first->rate < 1) {
        ov_clear(&file_);
        throw dmkit::ModuleError(errInput, "Vorbis stream without a format");
    }
    format_.channels = static_cast<std::uint32_t>(first->channels);
    format_.rate = static_cast<std::uint32_t>(first->rate);
    format_.nominalBitrate = static_cast<std::uint32_t>(
        std::clamp<long>(first->bitrate_nominal, 0, std::numeric_limits<std::int32_t>::max()));
    seekable_ = ov_seekable(&file_) != 0;
    CheckLinkDecoders();
    if (!SameFormatAsFirst(ov_info(&file_, 0))) {
        ov_clear(&file_);
        throw dmkit::ModuleError(errInput, "Vorbis stream whose decoder cannot be set up");
    }
    if (seekable_) {
        // Unless positioned first, libvorbisfile starts some chains in their last link.
        if (ov_pcm_seek(&file_, 0) != 0) {
            ov_clear(&file_);
            throw dmkit::ModuleError(errInput, "Vorbis stream without a first sample");
        }
        std::uint64_t frames = 0;
        const long links = ov_streams(&file_);
        long link = 0;
        for (; link < links && SameFormatAsFirst(ov_info(&file_, static_cast<int>(link))); ++link) {
            // Granule positions come from the file: keep a damaged sum in range.
            const ogg_int64_t length = ov_pcm_total(&file_, static_cast<int>(link));
            constexpr auto kMaxFrames = static_cast<std::uint64_t>(std::numeric_limits<ogg_int64_t>::max());
            if (length > 0) frames = std::min(kMaxFrames, frames + static_cast<std::uint64_t>(length));
        }
        playableFrames_ = frames;
        moreAfterPlayable_ = link < links;
    }
}

VorbisDecoder::~VorbisDecoder() { ov_clear(&file_); }

void VorbisDecoder::CheckLinkDecoders() {
    // A stream that cannot seek knows only its first link yet; libvorbisfile
    // sets up each later one as it arrives, and the first failure ends the data.
    const long links = seekable_ ? ov_streams(&file_) : 1;
    for (long link = 0; link < links; ++link) SetUpOnce(ov_info(&file_, static_cast<int>(link)));
}

vorbis_comment* VorbisDecoder::Comments() { return ov_comment(&file_, 0); }

bool VorbisDecoder::SameFormatAsFirst(const vorbis_info* info) const {
    return info != nullptr && static_cast<std::uint32_t>(info->channels) == format_.channels &&
           static_cast<std::uint32_t>(info->rate) == format_.rate;
}

std::size_t VorbisDecoder::ReadPcm(std::uint8_t* out, std::size_t n) {
    const int want = static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max()));
    while (!ended_) {
        int link = link_;
        const long got = ov_read(&file_, reinterpret_cast<char*>(out), want, kLittleEndian, kWordBytes, kSigned, &link);
        if (got == OV_HOLE) continue;  // the library has moved past the gap
        if (got > 0 && (link == link_ || SameFormatAsFirst(ov_info(&file_, -1)))) {
            link_ = link;
            dmkit::VorbisToWavOrder(out, static_cast<std::size_t>(got), format_.channels);
            return static_cast<std::size_t>(got);
        }
        ended_ = true;
        endedShort_ = got != 0;  // a decoder error or a link in another format
    }
    return 0;
}

bool VorbisDecoder::SeekFrame(std::uint64_t frame) {
    if (!seekable_ || frame > static_cast<std::uint64_t>(std::numeric_limits<ogg_int64_t>::max())) return false;
    if (ov_pcm_seek(&file_, static_cast<ogg_int64_t>(frame)) != 0) return false;
    ended_ = false;
    endedShort_ = false;
    link_ = -1;  // the link seeked into is checked at the next read
    return true;
}

}  // namespace vorbdec
