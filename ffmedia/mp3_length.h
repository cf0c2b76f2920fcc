// What the Xing (or Info) header in an MP3's first frame tells: the number of
// sample frames it plays (the frame count, less the encoder delay and
// padding of a LAME header, as FFmpeg trims them; FFmpeg states only the
// frame count), and how many bytes its frames fill. Internal to the layer.
#pragma once

#include <cstdint>
#include <optional>

#include "byte_source.h"

namespace ffmedia {

struct Mp3Header {
    std::uint64_t playedFrames = 0;
    // Where the frames end: the tag before them and the header's byte count
    // (a file cut short ends before); nothing when the header has no count.
    std::optional<std::int64_t> framesEnd;
};

// Nothing when the source does not open with such a header. Leaves the
// source at its start.
std::optional<Mp3Header> ReadMp3Header(ByteSource& source);

}  // namespace ffmedia
