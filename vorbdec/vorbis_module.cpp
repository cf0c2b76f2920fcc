/*
 * Connects the shared decoder module to the Vorbis input: opening, starting the decoder, and
 * filling the text and format records.
 */
#include "vorbis_module.h"

#include <chrono>

#include "text_info.h"

namespace vorbdec {

namespace {

// Nothing paces a conversion to a file: it runs at full speed.
outdrv::DriverOptions FullSpeedFileOutput() {
    outdrv::DriverOptions options;
    options.filePausePerBlock = std::chrono::milliseconds{0};
    return options;
}

}  // namespace

VorbisModule::VorbisModule() : dmkit::Module(dmkit::DefaultModeRules(), FullSpeedFileOutput()), input_(settings_, lastError_) {}

void VorbisModule::OpenInput() {
    text_ = DmTextInfo{};
    input_.Open();
}

void VorbisModule::ReadStreamFormat() {
    // Cleared before the start, so that a StartDecoder that throws leaves no texts of an earlier
    // stream; Comments needs the started decoder.
    text_ = DmTextInfo{};
    input_.StartDecoder();
    FillTextInfo(text_, input_.Comments());
}

void VorbisModule::FillFormatInfo(void* record) {
    auto* info = static_cast<DmFormatInfo16*>(record);
    info->Channels = settings_.Channels;
    // The format belongs to the decoder, so before a start the bit rate is 0.
    info->BitRate = input_.DecoderStarted() ? input_.format().nominalBitrate : 0;
    info->SampleRate = settings_.SampleRate;
    info->BitsPerSample = settings_.Bits;
}

}  // namespace vorbdec
