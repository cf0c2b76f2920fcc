// A decoder module made of one input class: the kit opens the file or the
// caller's stream, plays the input's PCM on its playback thread to any of
// the four outputs, and serves pause, seek, limits, volume, the format record
// and the text fields. What a module author writes (examples/tone_module.cpp):
//
//   class MyInput final : public dmkit::Input {
//   public:
//       explicit MyInput(dmkit::ByteSource& bytes);  // reads the header; throws
//                                                     // dmkit::ModuleError(errInput)
//       std::size_t ReadPcm(std::uint8_t* out, std::size_t n) override;
//       bool SeekFrame(std::uint64_t frame) override;
//       std::optional<std::uint64_t> PlayableFrames() const override;
//   };
//   DMOD_MODULE(MyInput, "My Audio", "*.my", "My Audio decoder module", 100);
//
// The input is constructed at DmInitStream (and again for each later
// DmInitStream) with the bytes at the stream's start, on the caller's thread,
// which then asks FillTexts; ReadPcm, SeekFrame and Restart run on the
// playback thread, one at a time. BitRate may be asked on the caller's thread
// during playback: answer a value fixed when the input was made.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "byte_input.h"
#include "decoded_stream.h"
#include "decoder_module.h"
#include "module_error.h"
#include "module_identity.h"
#include "stream_settings.h"

namespace dmkit {

// The PCM an input yields: Channels, Rate and Bits from format (set by the
// constructor), frames read and sought (PcmDecoder), and what DmGetInfo1 and
// DmGetInfo2 tell beyond the format.
class Input : public PcmDecoder {
public:
    struct Format {
        std::uint32_t channels = 2;
        std::uint32_t rate = 44100;
        std::uint32_t bits = 16;  // 8, 16, 24 or 32: integer PCM as a WAV file holds it
    };

    std::uint32_t Channels() const override { return format.channels; }
    std::uint32_t Rate() const override { return format.rate; }
    std::uint32_t Bits() const override { return format.bits; }
    bool Seekable() const override { return true; }
    // Data that ends before a stated length ends short: the playback ends
    // with errInput.
    bool EndedShort() const override { return PlayableFrames().has_value(); }

    // The seven text fields of DmGetInfo2 (cleared before the call); fill them
    // with CopyTextField or FillTextFields (text_fields.h).
    virtual void FillTexts(DmTextInfo&) const {}
    // The source's bit rate for DmGetInfo1; 0 when it has none.
    virtual std::uint32_t BitRate() const { return 0; }

protected:
    Format format;
};

// The stream of a module over one Input: the bytes the settings name, and an
// input constructed on them at each start of the stream.
template <class InputClass>
class InputStream final : public DecodedStream {
public:
    InputStream(StreamSettings& settings, std::atomic<std::int32_t>& lastError) : DecodedStream(settings, lastError) {}
    ~InputStream() override { Close(); }

    void Open() {  // throws ModuleError
        Close();
        bytes_ = OpenInputSource(s_);
    }
    // A stream that cannot seek stays where it is: a second start then finds
    // what is left of it.
    void StartDecoder() {
        StopDecoder();
        if (!bytes_) throw ModuleError(errInput, "input not open");
        if (bytes_->CanSeek()) bytes_->Seek(0, SEEK_SET);
        input_ = std::make_unique<InputClass>(*bytes_);
        Start(*input_);
    }
    void Close() {
        StopDecoder();
        bytes_.reset();
    }
    bool IsOpen() const { return bytes_ != nullptr; }
    bool DecoderStarted() const { return input_ != nullptr; }
    const InputClass& input() const { return *input_; }

private:
    void StopDecoder() {
        Stop();
        input_.reset();  // before the bytes it reads
    }

    std::unique_ptr<ByteSource> bytes_;
    std::unique_ptr<InputClass> input_;
};

template <class InputClass>
class InputModule final : public DecoderModule<InputStream<InputClass>> {
protected:
    void FillTexts(DmTextInfo& text) override { this->input_.input().FillTexts(text); }
    std::uint32_t BitRate() override { return this->input_.input().BitRate(); }
};

}  // namespace dmkit

// The identity of a module library and the instance each DmInitModule
// creates: once per module, at namespace scope. DMOD_MODULE_INSTANCE takes a
// module class of its own (derived from dmkit::Module) instead of an input.
#define DMOD_MODULE_INSTANCE(ModuleClass, name, extensions, about, version)                       \
    const ::dmkit::ModuleIdentity& ::dmkit::ThisModuleIdentity() {                                \
        static const ::dmkit::ModuleIdentity identity{name, extensions, about, version};          \
        return identity;                                                                          \
    }                                                                                             \
    ::dmkit::Module* ::dmkit::CreateModule() { return new (std::nothrow) ModuleClass(); }          \
    static_assert(true, "")
#define DMOD_MODULE(InputClass, name, extensions, about, version) \
    DMOD_MODULE_INSTANCE(::dmkit::InputModule<InputClass>, name, extensions, about, version)
