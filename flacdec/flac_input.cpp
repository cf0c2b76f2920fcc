#include "flac_input.h"

#include <cstdio>

#include "module_error.h"

namespace flacdec {

// What the stream plays: the FLAC decoder, replaced by a new one at each
// restart so that the next playback from the first sample checks the MD5
// signature again. A restart that fails leaves no decoder: the playbacks
// that follow find no data.
class FlacInput::Pcm final : public dmkit::PcmDecoder {
public:
    Pcm(dmkit::ByteSource& source, std::unique_ptr<FlacDecoder> first)
        : source_(source), decoder_(std::move(first)), format_(decoder_->format()), seekable_(decoder_->seekable()) {}

    const FLAC__StreamMetadata* Comments() const { return decoder_ ? decoder_->Comments() : nullptr; }

    std::uint32_t Channels() const override { return format_.channels; }
    std::uint32_t Rate() const override { return format_.rate; }
    std::uint32_t Bits() const override { return format_.bits; }
    bool Seekable() const override { return seekable_; }
    std::optional<std::uint64_t> PlayableFrames() const override {
        if (format_.totalFrames == 0) return std::nullopt;
        return format_.totalFrames;
    }
    // Frames the decoder found damaged, or samples that do not match the MD5 signature.
    bool MoreAfterPlayable() const override { return decoder_ && (decoder_->Damaged() || decoder_->Md5Mismatch()); }
    std::size_t ReadPcm(std::uint8_t* out, std::size_t n) override { return decoder_ ? decoder_->ReadPcm(out, n) : 0; }
    // Data that ends where STREAMINFO states no length is the stream's end.
    bool EndedShort() const override { return format_.totalFrames > 0 || MoreAfterPlayable(); }
    bool SeekFrame(std::uint64_t frame) override { return decoder_ && decoder_->SeekFrame(frame); }
    bool Restart() override {
        if (!decoder_ || !seekable_) return false;
        decoder_.reset();
        if (!source_.Seek(0, SEEK_SET)) return false;
        try {
            decoder_ = std::make_unique<FlacDecoder>(source_);
        } catch (const dmkit::ModuleError&) {
            return false;
        }
        return true;
    }

private:
    dmkit::ByteSource& source_;
    std::unique_ptr<FlacDecoder> decoder_;
    const FlacFormat format_;
    const bool seekable_;
};

FlacInput::FlacInput(dmkit::StreamSettings& settings, std::atomic<std::int32_t>& lastError)
    : DecodedStream(settings, lastError) {}

FlacInput::~FlacInput() { Close(); }

const FLAC__StreamMetadata* FlacInput::Comments() const { return pcm_ ? pcm_->Comments() : nullptr; }

void FlacInput::Open() {
    Close();
    source_ = dmkit::OpenInputSource(s_);
}

void FlacInput::StopDecoder() {
    Stop();
    pcm_.reset();  // before the source it reads from
}

void FlacInput::StartDecoder() {
    StopDecoder();
    if (!source_) throw dmkit::ModuleError(errInput, "input not open");
    // A stream that cannot seek stays where it is; a second start then fails.
    if (source_->CanSeek()) source_->Seek(0, SEEK_SET);
    auto decoder = std::make_unique<FlacDecoder>(*source_);
    format_ = decoder->format();
    pcm_ = std::make_unique<Pcm>(*source_, std::move(decoder));
    Start(*pcm_);
}

void FlacInput::Close() {
    StopDecoder();
    source_.reset();
}

}  // namespace flacdec
