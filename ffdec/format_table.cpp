#include "format_table.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace ffdec {

const std::vector<ClaimedFormat>& KnownFormats() {
    static const std::vector<ClaimedFormat> formats{
        {"mp3", "mp3", AV_CODEC_ID_MP3},
        {"flac", "flac", AV_CODEC_ID_FLAC},
        {"opus", "ogg", AV_CODEC_ID_OPUS},
        {"m4a", "mov", AV_CODEC_ID_AAC},
        {"m4b", "mov", AV_CODEC_ID_AAC},
        {"mp4", "mov", AV_CODEC_ID_NONE},
        {"aac", "aac", AV_CODEC_ID_AAC},
        {"mka", "matroska", AV_CODEC_ID_NONE},
        {"webm", "matroska", AV_CODEC_ID_NONE},
        {"wv", "wv", AV_CODEC_ID_WAVPACK},
        {"ape", "ape", AV_CODEC_ID_APE},
        {"tta", "tta", AV_CODEC_ID_TTA},
        {"mp2", "mp3", AV_CODEC_ID_MP2},
        {"spx", "ogg", AV_CODEC_ID_SPEEX},
        {"aiff", "aiff", AV_CODEC_ID_NONE},
        {"aif", "aiff", AV_CODEC_ID_NONE},
        {"aifc", "aiff", AV_CODEC_ID_NONE},
        {"au", "au", AV_CODEC_ID_NONE},
        {"caf", "caf", AV_CODEC_ID_NONE},
        {"ac3", "ac3", AV_CODEC_ID_AC3},
        {"asf", "asf", AV_CODEC_ID_NONE},
        {"w64", "w64", AV_CODEC_ID_NONE},
        // Formats with a module of their own, which comes first: this one
        // reads what that one refuses (Opus or FLAC in an .ogg file, or
        // an MP3 named so; the WAV files the wave module does not read:
        // extensible, float, RF64).
        {"ogg", "ogg", AV_CODEC_ID_NONE},
        {"oga", "ogg", AV_CODEC_ID_NONE},
        {"wav", "wav", AV_CODEC_ID_NONE},
    };
    return formats;
}

bool Readable(const ClaimedFormat& format) {
    if (av_find_input_format(format.demuxer) == nullptr) return false;
    return format.codec == AV_CODEC_ID_NONE || avcodec_find_decoder(static_cast<AVCodecID>(format.codec)) != nullptr;
}

std::string ExtensionPattern() {
    std::string pattern;
    for (const ClaimedFormat& format : KnownFormats()) {
        if (!Readable(format)) continue;
        if (!pattern.empty()) pattern += ';';
        pattern += "*.";
        pattern += format.extension;
    }
    // FFmpeg probes what it opens: files of any other name are offered too.
    return pattern + ";*";
}

}  // namespace ffdec
