/*
 * Opens a byte source, runs an FFmpeg decoder on it and hands out PCM in whole sample frames. Open
 * picks the source, StartDecoder puts a decoder at frame 0 and publishes its format in the
 * settings, and NextBlockSize, Read and SeekMs then work from the decoder's own frame counter. An
 * end or a failure sets ended_, which makes Read and NextBlockSize give 0 until a seek, a rewind
 * or a new start clears it.
 */
#include "media_input.h"

#include "byte_sources.h"
#include "media_error.h"
#include "module_error.h"
#include "sample_time.h"

namespace ffdec {

using platform::FrameAtMs;
using platform::MsAtFrame;

MediaInput::~MediaInput() { Close(); }

void MediaInput::Open() {
    Close();
    if (s_.InputMode == imCallback) {
        source_ = OpenCallerInput(s_);  // the open callback tells whether it can seek
    } else {
        source_ = OpenFileInput(s_.InputName.value_or(""));
        s_.CanSetPos = source_->CanSeek();
    }
}

void MediaInput::Close() {
    decoder_.reset();  // before the source it borrows
    source_.reset();
    sourceRead_ = false;
    decodedFrames_.store(kUnknownLength);
    ended_ = false;
}

void MediaInput::StartDecoder() {
    if (!source_) throw dmkit::ModuleError(errInput, "input not open");
    // A decoder that can go back to frame 0 is kept. One that cannot is dropped, and a new one is
    // opened on the same source below.
    if (decoder_ && !BackToStart()) decoder_.reset();
    if (!decoder_) {
        // A stream read front to back cannot give its start again; a decoder
        // opened on the rest would play a part as if it were the whole.
        if (sourceRead_ && !source_->CanSeek()) throw dmkit::ModuleError(errInput, "the stream was read before");
        // Set before the open, because even an open that fails may have taken bytes from the
        // stream.
        sourceRead_ = true;
        OpenDecoder();
    }

    const ffmedia::StreamInfo& info = decoder_->info();
    s_.Channels = info.pcm.channels;
    s_.SampleRate = info.pcm.rate;
    s_.Bits = info.pcm.bits;
    s_.FormatTag = 1;
    s_.CanSetPos = info.seekable;
    s_.Position.store(0);
    ended_ = false;
}

void MediaInput::OpenDecoder() {
    // An earlier decoder may have left the source anywhere, and a new one reads from where it
    // stands.
    if (source_->CanSeek() && !source_->SeekTo(0)) throw dmkit::ModuleError(errInput, "the input cannot rewind");
    ffmedia::OpenOptions options;
    options.depth = ffmedia::SampleDepth::LosslessSource;
    try {
        decoder_ = ffmedia::MediaDecoder::Open(Borrow(*source_), options);
    } catch (const ffmedia::MediaError& e) {
        throw dmkit::ModuleError(errInput, e.what());
    }
    // Only a new decoder forgets the measured length; a rewind of the old one keeps it.
    decodedFrames_.store(kUnknownLength);
}

bool MediaInput::BackToStart() {
    try {
        return decoder_->SeekFrame(0);
    } catch (const ffmedia::MediaError&) {
        return false;
    }
}

std::uint32_t MediaInput::DurationMs() const {
    if (!decoder_) throw dmkit::ModuleError(errInput, "no stream");
    const ffmedia::StreamInfo& info = decoder_->info();
    if (info.durationMs) return *info.durationMs;
    const std::int64_t frames = decodedFrames_.load();
    if (frames == kUnknownLength) throw dmkit::LengthUnknown();
    // For example, 66150 frames at 44100 Hz are 1500 ms.
    return MsAtFrame(static_cast<std::uint64_t>(frames), info.pcm.rate);
}

std::uint32_t MediaInput::NextBlockSize(std::uint32_t maxBlock) {
    if (!decoder_ || ended_) return 0;
    const ffmedia::PcmFormat& pcm = decoder_->info().pcm;
    // Rounds down to whole frames: 4096 bytes at 6 bytes a frame give 682 frames, a block of 4092
    // bytes.
    std::uint64_t frames = maxBlock / pcm.FrameBytes();
    const std::uint32_t endLimit = s_.EndLimit.load();
    if (endLimit != dmkit::kNoEndLimit) {
        const std::uint64_t endFrame = FrameAtMs(endLimit, pcm.rate);
        const std::uint64_t at = decoder_->frame();
        // Compared before subtracting, since the unsigned difference would wrap once the position
        // is past the limit. At frame 1000 with the limit at frame 1100, 682 frames become 100.
        frames = std::min(frames, endFrame > at ? endFrame - at : 0);
    }
    return static_cast<std::uint32_t>(frames * pcm.FrameBytes());
}

std::uint32_t MediaInput::PositionMs() { return decoder_ ? MsAtFrame(decoder_->frame(), decoder_->info().pcm.rate) : 0; }

std::uint32_t MediaInput::Read(std::uint8_t* buffer, std::uint32_t size) {
    if (!decoder_ || ended_) return 0;
    size -= size % decoder_->info().pcm.FrameBytes();
    std::size_t got = 0;
    try {
        got = decoder_->Read(buffer, size);
    } catch (const ffmedia::MediaError&) {
        Fail();
        return 0;
    }
    // The decoder fills the whole request unless its data ends, so a short count means the end. A
    // size below one frame has become 0 by now and does not count as one.
    if (got < size) NoteEnd();
    return static_cast<std::uint32_t>(got);
}

bool MediaInput::SeekMs(std::uint32_t ms) {
    if (!decoder_) return false;
    const std::uint64_t target = FrameAtMs(ms, decoder_->info().pcm.rate);
    const std::uint64_t before = decoder_->frame();
    try {
        if (decoder_->SeekFrame(target)) {
            ended_ = false;
            return true;
        }
    } catch (const ffmedia::MediaError&) {
        Fail();
        return false;
    }
    // A stream that cannot seek decoded forward and met its end.
    if (!decoder_->info().seekable && target >= before) NoteEnd();
    return false;
}

// The position the host reads stays where the playback ended until the next
// one starts: the playback thread rewinds before it reports the end.
void MediaInput::Rewind() {
    if (!decoder_ || !BackToStart()) return;
    ended_ = false;
}

void MediaInput::NoteEnd() {
    ended_ = true;
    // The first end fixes the length, and later ones leave it alone.
    if (decodedFrames_.load() == kUnknownLength) decodedFrames_.store(static_cast<std::int64_t>(decoder_->frame()));
    if (decoder_->EndedShort()) lastError_.store(errInput);
}

// Leaves decodedFrames_ untouched, so that the place of a failure is not taken for the stream's
// length.
void MediaInput::Fail() {
    ended_ = true;
    lastError_.store(errInput);
}

}  // namespace ffdec
