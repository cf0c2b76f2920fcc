// The formats the module claims: each file extension with the FFmpeg
// demuxer that reads it and the decoder it needs. Only what the installed
// FFmpeg can read and decode is claimed, so that a host never picks this
// module for a format it would refuse.
#pragma once

#include <string>
#include <vector>

namespace ffdec {

struct ClaimedFormat {
    const char* extension;  // without "*.": "mp3"
    const char* demuxer;    // FFmpeg's demuxer name: "mp3", "mov"
    int codec;              // the AVCodecID its audio needs; 0: whatever the container holds
};

// Every format the module knows, in the order it lists them; last those a
// module of their own reads first ("ogg", "oga", "wav"), for the files it
// refuses.
const std::vector<ClaimedFormat>& KnownFormats();

// Whether the linked FFmpeg has the format's demuxer and decoder.
bool Readable(const ClaimedFormat& format);

// The DmGetExts text: "*.mp3;*.flac;...;*" of the readable formats, and "*"
// for the files FFmpeg recognises by their content.
std::string ExtensionPattern();

}  // namespace ffdec
