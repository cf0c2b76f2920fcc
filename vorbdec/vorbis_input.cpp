/*
 * Hands out a decoded Ogg Vorbis stream block by block while keeping track of the playback frame,
 * the end limit and the playable length. Open picks the source, StartDecoder builds the decoder on
 * it, and from then on NextBlockSize says how much the next Read can ask for. frame_ counts the
 * frames read or skipped and has to stay in step with the decoder. An end of the data goes through
 * NoteEnd, which sets ended_; a seek to a frame inside the length, Rewind or a new StartDecoder
 * clears it again.
 */
#include "vorbis_input.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "module_error.h"
#include "sample_time.h"

namespace vorbdec {

using platform::FrameAtMs;
using platform::MsAtFrame;

namespace {
constexpr std::size_t kSkipChunkBytes = 16384;
}  // namespace

VorbisInput::~VorbisInput() { Close(); }

void VorbisInput::Open() {
    Close();
    if (s_.InputMode == imCallback) {
        source_ = OpenCallbackSource(s_);  // the open callback tells whether it can seek
    } else {
        source_ = OpenFileSource(s_.InputName.value_or(""));
        s_.CanSetPos = true;  // until the decoder finds a pipe
    }
}

void VorbisInput::StartDecoder() {
    // The old decoder reads through checked_ or source_, so it goes first. If a later step throws,
    // decoder_ stays null, and NextBlockSize and Read then answer 0.
    decoder_.reset();
    if (!source_) throw dmkit::ModuleError(errInput, "input not open");
    // A stream that cannot seek stays where it is; a second start then fails.
    if (source_->CanSeek()) source_->Seek(0, SEEK_SET);
    checked_.reset();
    endCheck_ = dmkit::CheckTail(*source_);
    if (!endCheck_) {
        // A pipe's end is known only once it has been read.
        endCheck_ = std::make_unique<dmkit::OggEndCheck>();
        checked_ = std::make_unique<dmkit::CheckedSource>(*source_, *endCheck_);
    }
    decoder_ = std::make_unique<VorbisDecoder>(checked_ ? static_cast<ByteSource&>(*checked_) : *source_);

    const VorbisFormat& f = decoder_->format();
    s_.Channels = f.channels;
    s_.SampleRate = f.rate;
    s_.Bits = 16;
    s_.FormatTag = 1;
    s_.CanSetPos = decoder_->seekable();
    const auto frames = decoder_->PlayableFrames();
    lengthFrames_.store(frames ? static_cast<std::int64_t>(*frames) : kUnknownLength);
    frame_ = 0;
    ended_ = false;
    atPlaybackStart_ = true;
    s_.Position.store(0);
}

void VorbisInput::Close() {
    decoder_.reset();  // before the source it reads from
    // checked_ was built on both source_ and endCheck_, so it goes before them.
    checked_.reset();
    endCheck_.reset();
    source_.reset();
    lengthFrames_.store(kUnknownLength);
}

std::uint32_t VorbisInput::DurationMs() const {
    const std::int64_t frames = lengthFrames_.load();
    if (!decoder_) throw dmkit::ModuleError(errInput, "decoder not started");
    if (frames == kUnknownLength) throw dmkit::LengthUnknown();
    return MsAtFrame(static_cast<std::uint64_t>(frames), format().rate);
}

// Counts in whole frames and takes the nearest of maxBlock, the end limit and the known length.
// With 4-byte frames at 44100 Hz, a maxBlock of 10000 gives 2500 frames; at frame 43000 an end
// limit of 1000 ms (frame 44100) leaves 1100, so the answer is 4400 bytes.
std::uint32_t VorbisInput::NextBlockSize(std::uint32_t maxBlock) {
    if (!decoder_ || ended_) return 0;
    const std::uint32_t frameBytes = format().FrameBytes();
    std::uint64_t frames = maxBlock / frameBytes;
    const std::uint32_t endLimit = s_.EndLimit.load();
    if (endLimit != dmkit::kNoEndLimit) {
        const std::uint64_t endFrame = FrameAtMs(endLimit, format().rate);
        // The end limit does not set ended_, so playback can go on if the limit is moved later.
        if (endFrame <= frame_) return 0;
        frames = std::min(frames, endFrame - frame_);
    }
    const std::int64_t length = lengthFrames_.load();
    if (length != kUnknownLength) {
        const auto lengthFrames = static_cast<std::uint64_t>(length);
        if (lengthFrames <= frame_) {
            NoteEnd(decoder_->MoreAfterPlayable() || CutShort());
            return 0;
        }
        frames = std::min(frames, lengthFrames - frame_);
    }
    return static_cast<std::uint32_t>(frames * frameBytes);
}

std::uint32_t VorbisInput::PositionMs() { return decoder_ ? MsAtFrame(frame_, format().rate) : 0; }

std::uint32_t VorbisInput::Read(std::uint8_t* buffer, std::uint32_t size) {
    if (!decoder_ || ended_) return 0;
    const std::uint32_t frameBytes = format().FrameBytes();
    // Whole frames only, so that frame_ stays exact: 4099 bytes with 4-byte frames become 4096.
    size -= size % frameBytes;
    std::uint32_t got = 0;
    // ReadPcm may return less than asked before the end; only 0 stops the loop, so a short result
    // here means the end of the data.
    while (got < size) {
        const std::size_t n = decoder_->ReadPcm(buffer + got, size - got);
        if (n == 0) break;
        got += static_cast<std::uint32_t>(n);
    }
    frame_ += got / frameBytes;
    atPlaybackStart_ = false;
    if (got < size) NoteEnd(decoder_->EndedShort() || CutShort());
    return got;
}

// frame_ must already stand at the end, because it may become the length. A seekable stream that
// ends in full keeps the length it had.
void VorbisInput::NoteEnd(bool endedShort) {
    ended_ = true;
    // Only now does a stream that cannot seek know its length; data that
    // ended short ends where it stopped.
    if (!decoder_->seekable() || endedShort) lengthFrames_.store(static_cast<std::int64_t>(frame_));
    if (endedShort) lastError_.store(errInput);
}

// Needs a known length, so SeekMs calls it for seekable streams only. The decoder itself is not
// moved; ended_ keeps Read away from it.
void VorbisInput::MoveToEnd() {
    frame_ = static_cast<std::uint64_t>(lengthFrames_.load());
    NoteEnd(decoder_->MoreAfterPlayable() || CutShort());
}

// Moves on by decoding and discarding, at most 4096 frames a round when a frame has 4 bytes. On
// false, frame_ stands at the end of the data, not where the skip began.
bool VorbisInput::SkipForward(std::uint64_t frames) {
    std::vector<std::uint8_t> scratch(kSkipChunkBytes);
    const std::uint32_t frameBytes = format().FrameBytes();
    const std::uint64_t perRound = scratch.size() / frameBytes;
    while (frames > 0) {
        const std::uint64_t want = std::min(frames, perRound);
        const std::size_t n = decoder_->ReadPcm(scratch.data(), want * frameBytes);
        if (n == 0) {
            NoteEnd(decoder_->EndedShort() || CutShort());
            return false;
        }
        frame_ += n / frameBytes;
        frames -= n / frameBytes;
    }
    return true;
}

bool VorbisInput::SeekMs(std::uint32_t ms) {
    if (!decoder_) return false;
    const std::uint64_t target = FrameAtMs(ms, format().rate);
    if (!decoder_->seekable()) {
        if (target < frame_ || ended_) return false;
        // Until the first Read, a skip that runs into the end still counts as done, and the
        // playback is simply over.
        return SkipForward(target - frame_) || atPlaybackStart_;
    }
    const auto length = static_cast<std::uint64_t>(lengthFrames_.load());
    if (target >= length) {
        if (!atPlaybackStart_) return false;
        MoveToEnd();
        return true;
    }
    if (!decoder_->SeekFrame(target)) {
        // frame_ still holds the old position here, since it changes only after a successful seek.
        decoder_->SeekFrame(frame_);  // back to where the playback was
        return false;
    }
    frame_ = target;
    ended_ = false;
    return true;
}

// A failed seek leaves the state as it was. lengthFrames_ is not reset, so a length shortened by
// NoteEnd remains.
void VorbisInput::Rewind() {
    if (!decoder_ || !decoder_->SeekFrame(0)) return;
    frame_ = 0;
    ended_ = false;
    atPlaybackStart_ = true;
    s_.Position.store(0);
}

}  // namespace vorbdec
