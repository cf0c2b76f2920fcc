#include "flac_input.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "module_error.h"
#include "sample_time.h"

namespace flacdec {

using platform::FrameAtMs;
using platform::MsAtFrame;

namespace {
constexpr std::size_t kSkipChunkBytes = 16384;
}  // namespace

FlacInput::~FlacInput() { Close(); }

void FlacInput::Open() {
    Close();
    if (s_.InputMode == imCallback) {
        source_ = dmkit::OpenCallbackSource(s_);  // the open callback tells whether it can seek
    } else {
        source_ = dmkit::OpenFileSource(s_.InputName.value_or(""));
        s_.CanSetPos = true;  // until the decoder finds a pipe
    }
}

void FlacInput::StartDecoder() {
    decoder_.reset();
    started_.store(false);
    if (!source_) throw dmkit::ModuleError(errInput, "input not open");
    // A stream that cannot seek stays where it is; a second start then fails.
    if (source_->CanSeek()) source_->Seek(0, SEEK_SET);
    decoder_ = std::make_unique<FlacDecoder>(*source_);
    format_ = decoder_->format();
    s_.Channels = format_.channels;
    s_.SampleRate = format_.rate;
    s_.Bits = format_.bits;
    s_.FormatTag = 1;
    s_.CanSetPos = decoder_->seekable();
    lengthFrames_.store(format_.totalFrames > 0 ? static_cast<std::int64_t>(format_.totalFrames) : kUnknownLength);
    frame_ = 0;
    ended_ = false;
    atPlaybackStart_ = true;
    started_.store(true);
    s_.Position.store(0);
}

void FlacInput::Close() {
    started_.store(false);
    decoder_.reset();  // before the source it reads from
    source_.reset();
    lengthFrames_.store(kUnknownLength);
}

std::uint32_t FlacInput::DurationMs() const {
    const std::int64_t frames = lengthFrames_.load();
    if (!started_.load()) throw dmkit::ModuleError(errInput, "decoder not started");
    if (frames == kUnknownLength) throw dmkit::LengthUnknown();
    return MsAtFrame(static_cast<std::uint64_t>(frames), format_.rate);
}

std::uint32_t FlacInput::NextBlockSize(std::uint32_t maxBlock) {
    if (!decoder_ || ended_) return 0;
    const std::uint32_t frameBytes = format_.FrameBytes();
    std::uint64_t frames = maxBlock / frameBytes;
    const std::uint32_t endLimit = s_.EndLimit.load();
    if (endLimit != dmkit::kNoEndLimit) {
        const std::uint64_t endFrame = FrameAtMs(endLimit, format_.rate);
        if (endFrame <= frame_) return 0;
        frames = std::min(frames, endFrame - frame_);
    }
    const std::int64_t length = lengthFrames_.load();
    if (length != kUnknownLength) {
        const auto lengthFrames = static_cast<std::uint64_t>(length);
        if (lengthFrames <= frame_) {
            NoteEnd(true);
            return 0;
        }
        frames = std::min(frames, lengthFrames - frame_);
    }
    return static_cast<std::uint32_t>(frames * frameBytes);
}

std::uint32_t FlacInput::PositionMs() { return decoder_ ? MsAtFrame(frame_, format_.rate) : 0; }

std::uint32_t FlacInput::Read(std::uint8_t* buffer, std::uint32_t size) {
    if (!decoder_ || ended_) return 0;
    const std::uint32_t frameBytes = format_.FrameBytes();
    size -= size % frameBytes;
    std::uint32_t got = 0;
    while (got < size) {
        const std::size_t n = decoder_->ReadPcm(buffer + got, size - got);
        if (n == 0) break;
        got += static_cast<std::uint32_t>(n);
    }
    frame_ += got / frameBytes;
    atPlaybackStart_ = false;
    if (got < size) NoteEnd(false);
    return got;
}

void FlacInput::NoteEnd(bool reachedLength) {
    ended_ = true;
    const bool lengthKnown = lengthFrames_.load() != kUnknownLength;
    const bool endedShort = (lengthKnown && !reachedLength) || decoder_->Damaged() || decoder_->Md5Mismatch();
    if (!lengthKnown || endedShort) lengthFrames_.store(static_cast<std::int64_t>(frame_));
    if (endedShort) lastError_.store(errInput);
}

void FlacInput::MoveToEnd() {
    frame_ = static_cast<std::uint64_t>(lengthFrames_.load());
    NoteEnd(true);
}

bool FlacInput::SkipForward(std::uint64_t frames) {
    std::vector<std::uint8_t> scratch(kSkipChunkBytes);
    const std::uint32_t frameBytes = format_.FrameBytes();
    const std::uint64_t perRound = std::max<std::uint64_t>(1, scratch.size() / frameBytes);
    scratch.resize(perRound * frameBytes);
    while (frames > 0) {
        const std::uint64_t want = std::min(frames, perRound);
        const std::size_t n = decoder_->ReadPcm(scratch.data(), want * frameBytes);
        if (n == 0) {
            NoteEnd(false);
            return false;
        }
        frame_ += n / frameBytes;
        frames -= n / frameBytes;
    }
    return true;
}

bool FlacInput::SeekMs(std::uint32_t ms) {
    if (!decoder_) return false;
    const std::uint64_t target = FrameAtMs(ms, format_.rate);
    const std::int64_t length = lengthFrames_.load();
    if (!decoder_->seekable()) {
        if (target < frame_ || ended_) return false;
        return SkipForward(target - frame_) || atPlaybackStart_;
    }
    if (length != kUnknownLength && target >= static_cast<std::uint64_t>(length)) {
        if (!atPlaybackStart_) return false;
        MoveToEnd();
        return true;
    }
    if (!decoder_->SeekFrame(target)) {
        decoder_->SeekFrame(frame_);  // back to where the playback was
        return false;
    }
    frame_ = target;
    ended_ = false;
    return true;
}

void FlacInput::StartAtFirstFrame() {
    // A new decoder, so that the next playback from the start checks the MD5 signature again.
    decoder_.reset();
    if (!source_->Seek(0, SEEK_SET)) return;
    try {
        decoder_ = std::make_unique<FlacDecoder>(*source_);
    } catch (const dmkit::ModuleError&) {
        return;  // the playbacks that follow find no data
    }
    frame_ = 0;
    ended_ = false;
    atPlaybackStart_ = true;
    s_.Position.store(0);
}

void FlacInput::Rewind() {
    if (!decoder_ || !decoder_->seekable()) return;
    StartAtFirstFrame();
}

}  // namespace flacdec
