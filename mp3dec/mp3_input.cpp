/*
 * Opens an input, finds where its MPEG audio starts and runs a decoder on it, settling a bit rate
 * on the way. Reads go through a replay layer, so that the decoder can begin at the start again
 * after probing. Open has to come before StartDecoder, and tags are read only while a decoder
 * exists.
 */
#include "mp3_input.h"

#include <algorithm>
#include <limits>

#include "module_error.h"
#include "text_info.h"

namespace mp3dec {

Mp3Input::~Mp3Input() { Close(); }

void Mp3Input::Open() {
    Close();
    bytes_ = dmkit::OpenInputSource(s_);
    replay_ = std::make_unique<StartReplay>(*bytes_);
}

void Mp3Input::StopDecoder() {
    Stop();
    decoder_.reset();
}

void Mp3Input::StartDecoder() {
    StopDecoder();
    if (!replay_) throw dmkit::ModuleError(errInput, "input not open");
    // A stream read front to back stands where the last playback left it.
    if (startedBefore_ && !replay_->seekable()) throw dmkit::ModuleError(errInput, "stream cannot start again");
    // Set before probing, so on a stream that cannot seek even a failed attempt uses up the only
    // start.
    startedBefore_ = true;
    const auto start =
        ProbeMpegStart([this](std::int64_t offset, std::size_t n) { return replay_->ReadAt(offset, n); });
    if (!start) throw dmkit::ModuleError(errInput, "not MPEG audio");
    if (!replay_->Restart()) throw dmkit::ModuleError(errInput, "stream cannot go back to its start");
    decoder_ = std::make_unique<Mpg123Decoder>(*replay_, *start);

    const mpg123_frameinfo2& info = decoder_->FrameInfo();
    if (info.vbr == MPG123_ABR && info.abr_rate > 0) {
        bitRate_ = static_cast<std::uint32_t>(info.abr_rate) * 1000u;
    } else if (start->lengthHeader == MpegStart::LengthHeader::Xing ||
               start->lengthHeader == MpegStart::LengthHeader::Vbri) {
        bitRate_ = AverageBitRate(*start);
    } else {
        bitRate_ = static_cast<std::uint32_t>(std::max(info.bitrate, 0)) * 1000u;
    }
    Start(*decoder_);
}

std::uint32_t Mp3Input::AverageBitRate(const MpegStart& start) const {
    const std::uint64_t samples = decoder_->EncodedSamples();
    const auto size = bytes_->Size();
    const std::int64_t audio = start.audioOffset + static_cast<std::int64_t>(start.first.FrameBytes());
    const std::uint32_t first = static_cast<std::uint32_t>(std::max(decoder_->FrameInfo().bitrate, 0)) * 1000u;
    // Zero samples would divide by zero, and without a size beyond the header frame there is
    // nothing to average.
    if (samples == 0 || !size || *size <= audio) return first;
    // The frames after the length header, delay and padding included.
    const double rate = static_cast<double>(*size - audio) * 8.0 * decoder_->Rate() / static_cast<double>(samples);
    // 4,000,000 bytes for 11,025,000 samples at 44,100 Hz give 128,000; a rate too large for 32
    // bits falls back to the first frame's.
    return rate < std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(rate) : first;
}

void Mp3Input::FillTexts(DmTextInfo& text) {
    mpg123_id3v1* v1 = nullptr;
    mpg123_id3v2* v2 = nullptr;
    // Without a decoder both tag pointers stay null.
    if (decoder_) decoder_->Tags(&v1, &v2);
    FillTextInfo(text, v1, v2);
}

void Mp3Input::Close() {
    StopDecoder();  // before the bytes it reads
    replay_.reset();
    bytes_.reset();
    // Lets the next opened stream start once even if it cannot seek.
    startedBefore_ = false;
    bitRate_ = 0;
}

}  // namespace mp3dec
