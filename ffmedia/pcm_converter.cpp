#include "pcm_converter.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include <cstring>

#include "media_error.h"

namespace ffmedia {

namespace {

AVSampleFormat OutputSampleFormat(std::uint32_t bits) { return bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32; }

// The layout of a frame as the converter reads it: one without a known
// order is the standard layout of its count.
AVChannelLayout InputLayout(const AVChannelLayout& layout) {
    AVChannelLayout in{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&in, layout.nb_channels);
    } else {
        av_channel_layout_copy(&in, &layout);
    }
    return in;
}

// The three high bytes of each little-endian 32-bit sample, as a 24-bit
// writer (and ffmpeg's s24le) stores them.
void PackTo24(const std::vector<std::uint8_t>& wide, std::size_t samples, std::vector<std::uint8_t>& out) {
    out.resize(samples * 3);
    const std::uint8_t* from = wide.data();
    std::uint8_t* to = out.data();
    for (std::size_t i = 0; i < samples; ++i, from += 4, to += 3) {
        to[0] = from[1];
        to[1] = from[2];
        to[2] = from[3];
    }
}

}  // namespace

AVChannelLayout OutputLayout(const AVChannelLayout& source) {
    AVChannelLayout out{};
    if (source.order != AV_CHANNEL_ORDER_NATIVE) {
        // Another order is put into the standard one of its count where
        // there is one; counts without a standard layout stay as they come.
        av_channel_layout_default(&out, source.nb_channels);
        if (out.order == AV_CHANNEL_ORDER_NATIVE) return out;
        av_channel_layout_uninit(&out);
    }
    av_channel_layout_copy(&out, &source);
    return out;
}

PcmConverter::PcmConverter(const PcmFormat& out, const AVChannelLayout& layout) : out_(out) {
    av_channel_layout_copy(&outLayout_, &layout);
}

PcmConverter::~PcmConverter() {
    swr_free(&swr_);
    av_channel_layout_uninit(&outLayout_);
    av_channel_layout_uninit(&inLayout_);
}

void PcmConverter::Configure(const AVFrame& frame) {
    AVChannelLayout in = InputLayout(frame.ch_layout);
    if (swr_ != nullptr && frame.format == inFormat_ && frame.sample_rate == inRate_ &&
        av_channel_layout_compare(&in, &inLayout_) == 0) {
        av_channel_layout_uninit(&in);
        return;
    }
    swr_free(&swr_);
    av_channel_layout_uninit(&inLayout_);
    inLayout_ = in;
    inFormat_ = frame.format;
    inRate_ = frame.sample_rate;
    const int made = swr_alloc_set_opts2(&swr_, &outLayout_, OutputSampleFormat(out_.bits),
                                         static_cast<int>(out_.rate), &inLayout_,
                                         static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    if (made < 0 || swr_init(swr_) < 0) {
        swr_free(&swr_);
        throw MediaError(MediaError::Kind::Decode, "the decoded samples cannot be converted");
    }
}

void PcmConverter::Convert(const AVFrame& frame, std::vector<std::uint8_t>& out) {
    Configure(frame);
    const std::uint32_t sampleBytes = out_.bits == 16 ? 2 : 4;
    const int capacity = swr_get_out_samples(swr_, frame.nb_samples);
    if (capacity < 0) throw MediaError(MediaError::Kind::Decode, "the decoded samples cannot be converted");
    std::vector<std::uint8_t>& target = out_.bits == 24 ? wide_ : out;
    target.resize(static_cast<std::size_t>(capacity) * out_.channels * sampleBytes);
    std::uint8_t* planes[1] = {target.data()};
    const int got = swr_convert(swr_, planes, capacity, const_cast<const std::uint8_t**>(frame.extended_data),
                                frame.nb_samples);
    if (got < 0) throw MediaError(MediaError::Kind::Decode, "the decoded samples cannot be converted");
    const std::size_t samples = static_cast<std::size_t>(got) * out_.channels;
    target.resize(samples * sampleBytes);
    if (out_.bits == 24) PackTo24(wide_, samples, out);
}

void PcmConverter::Reset() {
    // Only a resampler holds samples back; dropping them keeps a seek exact.
    if (swr_ != nullptr && inRate_ != static_cast<int>(out_.rate)) {
        swr_free(&swr_);
        inFormat_ = -1;
    }
}

}  // namespace ffmedia
