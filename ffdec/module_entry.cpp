// Identity and factory of the FFmpeg module library: the audio formats the
// installed FFmpeg reads (MP3, FLAC, Opus, AAC/M4A, ALAC, WavPack, ...) to
// the sound device, a WAV file or the caller's callbacks.
#include <new>
#include <string>

extern "C" {
#include <libavutil/avutil.h>
}

#include "ffmpeg_module.h"
#include "format_table.h"
#include "module_identity.h"

namespace dmkit {

const ModuleIdentity& ThisModuleIdentity() {
    static const std::string extensions = ffdec::ExtensionPattern();
    static const std::string about =
        std::string("FFmpeg Audio decoder module\n"
                    "Decoding by FFmpeg ") +
        av_version_info() +
        " (libavformat, libavcodec, libswresample; https://ffmpeg.org/)\n"
        "\n"
        "Copyright 2026 The dmod project\n"
        "https://dmod.example.org/";
    static const ModuleIdentity identity{"FFmpeg Audio", extensions, about, 100};
    return identity;
}

Module* CreateModule() { return new (std::nothrow) ffdec::FfmpegModule(); }

}  // namespace dmkit
