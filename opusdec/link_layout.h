// A chain may change its channel count from one link to the next; the output
// keeps the first link's channels throughout, so a link with another count is
// brought into that layout. The rule, speaker by speaker, in WAV order:
// - mono or stereo output: libopusfile's own stereo downmix of every link
//   (op_read_stereo), for mono the mean of its two channels;
// - 3 to 8 output channels: each output speaker takes the link's channel of
//   the same speaker; side and back speakers stand in for each other; a mono
//   link plays on front left and right; speakers the output lacks, and every
//   channel of a link above 8 channels (no known layout), are left out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace opusdec {

// Maps frames of 16-bit samples with `from` channels in WAV order to `to`
// channels (3 to 8) in WAV order. out holds frames * to samples.
void MapToLayout(const std::int16_t* in, std::uint32_t from, std::int16_t* out, std::uint32_t to, std::size_t frames);

// Frames of stereo to mono: the mean of left and right.
void StereoToMono(const std::int16_t* in, std::int16_t* out, std::size_t frames);

}  // namespace opusdec
