// Turns decoded frames, whatever their sample format and layout, into the
// interleaved PCM of one fixed output format, through libswresample. Channels
// keep their FFmpeg order, which for the standard layouts is the WAV order; a
// layout without a known order is taken as the standard one of its count.
// A frame of another rate or layout (a stream that changes midway) is
// resampled or remixed to the output format. Internal to the layer.
#pragma once

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <vector>

#include "pcm_format.h"

namespace ffmedia {

// The layout a source's channels are delivered in (see above).
AVChannelLayout OutputLayout(const AVChannelLayout& source);

class PcmConverter {
public:
    // out: rate, channels and bits (16, 24 or 32); layout: OutputLayout of
    // the source, with out.channels channels.
    PcmConverter(const PcmFormat& out, const AVChannelLayout& layout);
    ~PcmConverter();
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    // Replaces out with the frame's samples in the output format. Throws
    // MediaError(Decode) when the frame cannot be converted.
    void Convert(const AVFrame& frame, std::vector<std::uint8_t>& out);
    // Forgets samples a resampler still holds (after a seek).
    void Reset();

private:
    void Configure(const AVFrame& frame);

    PcmFormat out_;
    AVChannelLayout outLayout_{};
    SwrContext* swr_ = nullptr;
    // What swr_ was made for.
    int inFormat_ = -1;
    int inRate_ = 0;
    AVChannelLayout inLayout_{};
    std::vector<std::uint8_t> wide_;  // 32-bit samples before packing to 24 bits
};

}  // namespace ffmedia
