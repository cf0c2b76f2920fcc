/*
 * Counts the frames handed to the playback in frame_ and bases positions, limits and seeks on that
 * count. After Start, NextBlockSize says how much may be read, Read fetches it through Decode, and
 * NoteEnd records the end once the data or the length runs out. From then on ended_ makes both
 * answer 0 until a seek, Rewind or a new Start clears it. The length is an atomic because the
 * caller's thread reads it while the playback thread may still correct it.
 */
#include "decoded_stream.h"

#include <algorithm>
#include <new>
#include <vector>

#include "module_error.h"
#include "sample_time.h"

namespace dmkit {

using platform::FrameAtMs;
using platform::MsAtFrame;

namespace {
constexpr std::size_t kSkipChunkBytes = 16384;
}  // namespace

void DecodedStream::Start(PcmDecoder& decoder) {
    s_.Channels = decoder.Channels();
    s_.SampleRate = decoder.Rate();
    s_.Bits = decoder.Bits();
    s_.FormatTag = 1;
    s_.CanSetPos = decoder.Seekable();
    decoder_ = &decoder;
    // A copy, so that DurationMs can convert frames without calling the decoder from the caller's
    // thread.
    rate_.store(decoder.Rate());
    const auto frames = decoder.PlayableFrames();
    lengthFrames_.store(frames ? static_cast<std::int64_t>(*frames) : kUnknownLength);
    frame_ = 0;
    ended_ = false;
    atPlaybackStart_ = true;
    s_.Position.store(0);
}

void DecodedStream::Stop() {
    decoder_ = nullptr;
    lengthFrames_.store(kUnknownLength);
}

std::uint32_t DecodedStream::DurationMs() const {
    const std::int64_t frames = lengthFrames_.load();
    if (decoder_ == nullptr) throw ModuleError(errInput, "decoder not started");
    if (frames == kUnknownLength) throw LengthUnknown();
    return MsAtFrame(static_cast<std::uint64_t>(frames), rate_.load());
}

std::uint32_t DecodedStream::NextBlockSize(std::uint32_t maxBlock) {
    if (decoder_ == nullptr || ended_) return 0;
    const std::uint32_t frameBytes = decoder_->FrameBytes();
    std::uint64_t frames = maxBlock / frameBytes;
    const std::uint32_t endLimit = s_.EndLimit.load();
    if (endLimit != kNoEndLimit) {
        const std::uint64_t endFrame = FrameAtMs(endLimit, decoder_->Rate());
        // Reaching the end limit is not the end of the data: ended_ and the length stay as they
        // are. With a limit of 1000 ms at 44100 Hz and frame_ at 42000, 2100 frames remain, 8400
        // bytes of 16-bit stereo.
        if (endFrame <= frame_) return 0;
        frames = std::min(frames, endFrame - frame_);
    }
    const std::int64_t length = lengthFrames_.load();
    if (length != kUnknownLength) {
        const auto lengthFrames = static_cast<std::uint64_t>(length);
        if (lengthFrames <= frame_) {
            NoteEnd(decoder_->MoreAfterPlayable());
            return 0;
        }
        frames = std::min(frames, lengthFrames - frame_);
    }
    return static_cast<std::uint32_t>(frames * frameBytes);
}

std::uint32_t DecodedStream::PositionMs() { return decoder_ != nullptr ? MsAtFrame(frame_, decoder_->Rate()) : 0; }

std::uint32_t DecodedStream::Read(std::uint8_t* buffer, std::uint32_t size) {
    if (decoder_ == nullptr || ended_) return 0;
    const std::uint32_t frameBytes = decoder_->FrameBytes();
    size -= size % frameBytes;
    std::uint32_t got = 0;
    std::int32_t failure = errNone;
    while (got < size) {
        const std::size_t n = Decode(buffer + got, size - got, failure);
        if (n == 0) break;
        got += static_cast<std::uint32_t>(n);
    }
    // Has to come before NoteEnd, which may store frame_ as the length.
    frame_ += got / frameBytes;
    atPlaybackStart_ = false;
    if (got < size) NoteEnd(failure != errNone || decoder_->EndedShort(), failure);
    return got;
}

// Turns exceptions into a count of 0 plus a code, so Read and SkipForward can handle a throwing
// decoder like one whose data ran out.
std::size_t DecodedStream::Decode(std::uint8_t* out, std::size_t n, std::int32_t& failure) {
    try {
        return decoder_->ReadPcm(out, n);
    } catch (const ModuleError& e) {
        failure = e.code();
    } catch (const std::bad_alloc&) {
        failure = errNoMemory;
    } catch (...) {
        failure = errInput;
    }
    return 0;
}

void DecodedStream::NoteEnd(bool endedShort, std::int32_t failure) {
    ended_ = true;
    // Only now does a stream read front to back (or one that did not state
    // its length) know its length; data that ended short ends where it stopped.
    if (!decoder_->Seekable() || lengthFrames_.load() == kUnknownLength || endedShort) {
        lengthFrames_.store(static_cast<std::int64_t>(frame_));
    }
    if (endedShort) lastError_.store(failure != errNone ? failure : errInput);
}

void DecodedStream::MoveToEnd() {
    // The decoder itself is not moved; ended_ keeps it from being read. The length must be known,
    // which SeekMs checks first.
    frame_ = static_cast<std::uint64_t>(lengthFrames_.load());
    NoteEnd(decoder_->MoreAfterPlayable());
}

bool DecodedStream::SkipForward(std::uint64_t frames) {
    std::vector<std::uint8_t> scratch(kSkipChunkBytes);
    const std::uint32_t frameBytes = decoder_->FrameBytes();
    // With 6-byte frames a round is 2730 frames and the buffer shrinks to 16380 bytes; a frame
    // larger than the chunk still gets a round of one.
    const std::uint64_t perRound = std::max<std::uint64_t>(1, scratch.size() / frameBytes);
    scratch.resize(perRound * frameBytes);
    while (frames > 0) {
        const std::uint64_t want = std::min(frames, perRound);
        std::int32_t failure = errNone;
        const std::size_t n = Decode(scratch.data(), want * frameBytes, failure);
        if (n == 0) {
            NoteEnd(failure != errNone || decoder_->EndedShort(), failure);
            return false;
        }
        frame_ += n / frameBytes;
        frames -= n / frameBytes;
    }
    return true;
}

bool DecodedStream::SeekMs(std::uint32_t ms) {
    if (decoder_ == nullptr) return false;
    const std::uint64_t target = FrameAtMs(ms, decoder_->Rate());
    const std::int64_t length = lengthFrames_.load();
    if (!decoder_->Seekable()) {
        if (target < frame_ || ended_) return false;
        // Running out of data before the first block counts as success, since NoteEnd has already
        // marked the end; once blocks have been read, the same seek fails.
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

void DecodedStream::Rewind() {
    // A failed restart leaves the count and ended_ untouched. A length learned at the end is kept
    // for the next playback.
    if (decoder_ == nullptr || !decoder_->Restart()) return;
    frame_ = 0;
    ended_ = false;
    atPlaybackStart_ = true;
    s_.Position.store(0);
}

}  // namespace dmkit
