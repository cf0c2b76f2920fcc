// The Windows Media Audio module's instance: the shared module behaviour
// with the reader library in place of a playback thread. The instance is
// also the reader's callback object: the reader opens and decodes the file
// and hands each PCM block to HandleSample on its delivery thread, which
// times it, holds it while paused, ends the playback at the end limit and
// passes it to the output driver; HandleStatus ends the playback.
//
// Threads: the exports run on the caller's thread; HandleSample and
// HandleStatus on the reader's. The caller's thread touches the output only
// while the reader delivers nothing (after StopStream returned, or before
// StartStream); the flags both sides read are atomics, and every wait on
// either side ends when a stop, a seek or the end comes.
#pragma once

#include <atomic>
#include <cstdint>

#include "delivered_position.h"
#include "event.h"
#include "module.h"
#include "stream_attributes.h"
#include "wma_reader.h"

namespace asfdec {

// Where asfdec's mode rules differ from the wave module's.
dmkit::ModeRules AsfModeRules();

class AsfModule final : public dmkit::Module, public wma::ReaderCallback {
public:
    AsfModule();
    ~AsfModule() override;

    // Differences from the shared behaviour.
    bool SetOutputMode(std::int32_t mode) override;  // no looping sound buffer
    bool Open() override;                            // clears the texts first, also when it fails
    bool Play() override;
    bool Stop() override;  // leaves the last error as it is
    bool SetPos(std::int32_t ms) override;

    // The reader's callback object. The instance lives until DmDeInitModule
    // whatever the count says; the reader lets go of it when released.
    wma::HResult WMA_CALL QueryInterface(const void* interfaceId, void** object) override;
    std::uint32_t WMA_CALL AddRef() override { return references_.fetch_add(1) + 1; }
    std::uint32_t WMA_CALL Release() override { return references_.fetch_sub(1) - 1; }
    wma::HResult WMA_CALL HandleSample(const std::uint8_t* data, std::uint32_t size, std::uint32_t timeMs) override;
    wma::HResult WMA_CALL HandleStatus(std::int32_t status, wma::HResult result, void* param) override;

protected:
    void OpenInput() override;
    void ReadStreamFormat() override;
    void CloseInput() override;
    bool InputIsOpen() const override { return reader_ != nullptr; }
    std::uint32_t DurationMs() override { return facts_.durationMs; }
    std::uint32_t PlayingPositionMs() override { return settings_.Position.load(); }
    [[noreturn]] dmkit::StreamSource& Source() override;  // no engine: Play is the module's own
    std::uint32_t FormatInfoSize() const override { return sizeof(DmFormatInfo16); }
    void FillFormatInfo(void* record) override;
    void* ExtendedInfo() override { return &text_; }
    void RequestPause(bool pause) override;

private:
    std::uint64_t BytesPerSecond() const;
    // Result of a reader call, kept as ReaderResult.
    wma::HResult Keep(wma::HResult result);
    // Who ends the running delivery: the reader's thread (its end, the end
    // limit, a failure) or the caller's (a stop or a seek), whichever claims
    // it first; the other then leaves the playback alone.
    enum class Ender { None, Reader, Caller };
    bool Claim(Ender who);
    bool CallerTookOver() const { return ender_.load() == Ender::Caller; }
    // Starts the reader's delivery, which nobody has claimed yet.
    wma::HResult StartDelivery();
    // Claims the delivery for the caller's thread and stops the reader,
    // releasing a block held by a pause first. False when the reader's
    // thread had claimed it: the playback has ended by itself.
    bool StopReader();
    // The start of a playback failed after the output opened: close it again.
    bool FailStart();
    // The reader's delivery ended (on its thread). At the end (mode pmEnded)
    // the output is drained before the playback is claimed, so that a seek
    // while the device plays out its last blocks takes over; a failure
    // (mode pmOpened, with error) claims first. Then the reader is stopped,
    // the output closed and mode stored.
    void FinishDelivery(std::int32_t mode, std::int32_t error = errNone);
    // The error a failure status stands for.
    std::int32_t FailureError(wma::HResult result) const;
    bool Running() const;

    wma::WmaReader* reader_ = nullptr;  // one reference, from DmOpen to DmClose
    std::atomic<wma::HResult> readerResult_{wma::kOk};  // the last reader call's, kept but not reported
    std::atomic<std::uint32_t> references_{1};
    std::atomic<bool> pauseRequest_{false};
    std::atomic<Ender> ender_{Ender::None};
    std::atomic<bool> outputFailed_{false};
    platform::Event wake_;                // ends a pause wait at once
    DmTextInfo text_{};
    StreamFacts facts_;
    DeliveredPosition position_{settings_.Position};
};

}  // namespace asfdec
