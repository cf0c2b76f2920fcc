// One MPEG audio stream (layers I to III, MPEG-1, 2 and 2.5, free format)
// decoded by libmpg123 into 16-bit signed native-endian (little-endian here)
// interleaved PCM at the stream's own rate and channels, gapless: the encoder
// delay and padding a LAME header states are cut, as the mpg123 program does.
//
// The length is exact: from the Xing/Info header when the stream has one,
// else from a scan of every frame header when the stream can seek; a stream
// read front to back without such a header learns it at its end. Seeks land
// on the exact sample. The data ends short when it stops before the length
// the stream states (a file cut off), on a decoder failure, or where the rate
// or channels change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <mpg123.h>

#include "decoded_stream.h"
#include "mpeg_probe.h"
#include "start_replay.h"

namespace mp3dec {

class Mpg123Decoder final : public dmkit::PcmDecoder {
public:
    // Starts decoding bytes from their start (Restart done). Throws
    // ModuleError(errInput) when libmpg123 finds no stream there.
    Mpg123Decoder(StartReplay& bytes, const MpegStart& start);
    ~Mpg123Decoder() override;
    Mpg123Decoder(const Mpg123Decoder&) = delete;
    Mpg123Decoder& operator=(const Mpg123Decoder&) = delete;

    // The first frame's: the bit rate of a constant or average bit rate
    // stream, the first frame's rate otherwise.
    const mpg123_frameinfo2& FrameInfo() const { return info_; }
    // The samples per channel of every MPEG frame after the first (delay and
    // padding included); 0 when the frame count is not known.
    std::uint64_t EncodedSamples();
    // The tags libmpg123 has met (ID3v2 at the start, ID3v1 at the end of a
    // stream that can seek); either may be null. Valid until the next decode.
    void Tags(mpg123_id3v1** v1, mpg123_id3v2** v2);

    // PcmDecoder.
    std::uint32_t Channels() const override { return channels_; }
    std::uint32_t Rate() const override { return rate_; }
    std::uint32_t Bits() const override { return 16; }
    bool Seekable() const override { return bytes_.seekable(); }
    std::optional<std::uint64_t> PlayableFrames() const override { return playable_; }
    std::size_t ReadPcm(std::uint8_t* out, std::size_t n) override;
    bool EndedShort() const override { return endedShort_; }
    bool SeekFrame(std::uint64_t frame) override;

private:
    bool SameFormat();
    void End(bool endedShort);

    StartReplay& bytes_;
    mpg123_handle* handle_ = nullptr;
    std::uint32_t rate_ = 0;
    std::uint32_t channels_ = 0;
    mpg123_frameinfo2 info_{};
    std::optional<std::uint64_t> playable_;
    std::uint64_t frame_ = 0;
    bool ended_ = false;
    bool endedShort_ = false;
};

}  // namespace mp3dec
