#include "vorbis_decoder.h"

#include <algorithm>
#include <limits>

#include "module_error.h"

namespace vorbdec {

namespace {

constexpr int kLittleEndian = 0;
constexpr int kWordBytes = 2;
constexpr int kSigned = 1;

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
    if (seekable_) {
        std::uint64_t frames = 0;
        const long links = ov_streams(&file_);
        for (int link = 0; link < links && SameFormatAsFirst(ov_info(&file_, link)); ++link) {
            // Granule positions come from the file: keep a damaged sum in range.
            const ogg_int64_t length = ov_pcm_total(&file_, link);
            constexpr auto kMaxFrames = static_cast<std::uint64_t>(std::numeric_limits<ogg_int64_t>::max());
            if (length > 0) frames = std::min(kMaxFrames, frames + static_cast<std::uint64_t>(length));
        }
        playableFrames_ = frames;
    }
}

VorbisDecoder::~VorbisDecoder() { ov_clear(&file_); }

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
        if (got <= 0) break;
        if (link != link_) {
            if (!SameFormatAsFirst(ov_info(&file_, -1))) break;
            link_ = link;
        }
        return static_cast<std::size_t>(got);
    }
    ended_ = true;
    return 0;
}

bool VorbisDecoder::SeekFrame(std::uint64_t frame) {
    if (!seekable_ || frame > static_cast<std::uint64_t>(std::numeric_limits<ogg_int64_t>::max())) return false;
    if (ov_pcm_seek(&file_, static_cast<ogg_int64_t>(frame)) != 0) return false;
    ended_ = false;
    link_ = -1;  // the link seeked into is checked at the next read
    return true;
}

}  // namespace vorbdec
