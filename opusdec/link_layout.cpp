/*
 * Converts interleaved 16-bit samples from one channel layout to another. MapToLayout first works
 * out, for each output channel, which input channel feeds it, then copies or silences sample by
 * sample without mixing. StereoToMono is separate and does mix, averaging each pair.
 */
#include "link_layout.h"

#include <array>

namespace opusdec {

namespace {

enum Speaker : std::uint8_t { FL, FR, FC, LFE, BL, BR, BC, SL, SR, None };

constexpr std::uint32_t kMaxKnown = 8;

// The speakers of each channel count in WAV order (the extensible format's masks).
constexpr std::array<std::array<Speaker, kMaxKnown>, kMaxKnown + 1> kLayouts{{
    {},
    {FC, None, None, None, None, None, None, None},
    {FL, FR, None, None, None, None, None, None},
    {FL, FR, FC, None, None, None, None, None},
    {FL, FR, BL, BR, None, None, None, None},
    {FL, FR, FC, BL, BR, None, None, None},
    {FL, FR, FC, LFE, BL, BR, None, None},
    {FL, FR, FC, LFE, BC, SL, SR, None},
    {FL, FR, FC, LFE, BL, BR, SL, SR},
}};

// Side and back swap by pairs. The other speakers, back centre included, have no substitute.
Speaker StandIn(Speaker s) {
    switch (s) {
        case BL: return SL;
        case BR: return SR;
        case SL: return BL;
        case SR: return BR;
        default: return None;
    }
}

// The input channel that output speaker s takes, or -1 for silence.
int SourceOf(Speaker s, std::uint32_t from) {
    // The mono layout holds only the front centre, so without this case a mono link would leave
    // front left and right silent.
    if (from == 1) return s == FL || s == FR ? 0 : -1;
    if (from > kMaxKnown) return -1;
    const auto& layout = kLayouts[from];
    for (Speaker want : {s, StandIn(s)}) {
        if (want == None) continue;
        for (std::uint32_t c = 0; c < from; ++c) {
            if (layout[c] == want) return static_cast<int>(c);
        }
    }
    return -1;
}

}  // namespace

void MapToLayout(const std::int16_t* in, std::uint32_t from, std::int16_t* out, std::uint32_t to, std::size_t frames) {
    std::array<int, kMaxKnown> source{};
    // The table is built once per call, before the sample loop. It has eight entries and the loop
    // below indexes it by output channel, so to must not exceed 8.
    for (std::uint32_t c = 0; c < to && c < kMaxKnown; ++c) source[c] = SourceOf(kLayouts[to][c], from);
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::uint32_t c = 0; c < to; ++c) {
            *out++ = source[c] < 0 ? std::int16_t{0} : in[f * from + static_cast<std::size_t>(source[c])];
        }
    }
}

// The sum is formed as int, so two full-scale samples cannot overflow. A pair of -3 and 0 gives
// -2, and 3 and 0 gives 1.
void StereoToMono(const std::int16_t* in, std::int16_t* out, std::size_t frames) {
    for (std::size_t f = 0; f < frames; ++f) {
        // An arithmetic shift rounds toward minus infinity, for both signs alike.
        out[f] = static_cast<std::int16_t>((in[2 * f] + in[2 * f + 1]) >> 1);
    }
}

}  // namespace opusdec
