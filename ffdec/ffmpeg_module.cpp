/*
 * Drives one media input in two steps, opening it and then starting its decoder, and answers
 * format and tag queries from the result.
 */
#include "ffmpeg_module.h"

#include <chrono>

#include "text_info.h"

namespace ffdec {

namespace {

// Nothing paces a conversion to a file: it runs at full speed.
outdrv::DriverOptions FullSpeedFileOutput() {
    outdrv::DriverOptions options;
    options.filePausePerBlock = std::chrono::milliseconds{0};
    return options;
}

}  // namespace

FfmpegModule::FfmpegModule()
    : dmkit::Module(dmkit::DefaultModeRules(), FullSpeedFileOutput()), input_(settings_, lastError_) {}

void FfmpegModule::OpenInput() {
    text_ = DmTextInfo{};
    input_.Open();
}

void FfmpegModule::ReadStreamFormat() {
    // Cleared before the decoder starts, so that a failed start leaves no tags from an earlier
    // one.
    text_ = DmTextInfo{};
    input_.StartDecoder();
    FillTextInfo(text_, input_.decoder());
}

void FfmpegModule::FillFormatInfo(void* record) {
    auto* info = static_cast<DmFormatInfo16*>(record);
    info->Channels = settings_.Channels;
    // The decoder may be asked only once started; until then the rate is 0.
    info->BitRate = input_.DecoderStarted() ? input_.decoder().info().bitRate : 0;
    info->SampleRate = settings_.SampleRate;
    info->BitsPerSample = settings_.Bits;
}

}  // namespace ffdec
