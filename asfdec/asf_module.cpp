#include "asf_module.h"

#include <string>

#include "module_error.h"
#include "playback_engine.h"  // kPausePoll
#include "wide_text.h"

namespace asfdec {

namespace {

// The reader's name buffer holds this many wide characters, terminator included.
constexpr std::size_t kMaxWideName = 1024;

outdrv::DriverOptions AsfDriverOptions() {
    outdrv::DriverOptions options = outdrv::FullSpeedFileOutput();
    // The output opens on the caller's thread and plays on the reader's.
    options.deviceNotices = outdrv::DriverOptions::DeviceNotices::ToFunction;
    return options;
}

}  // namespace

dmkit::ModeRules AsfModeRules() {
    dmkit::ModeRules rules = dmkit::DefaultModeRules();
    rules.Set(dmkit::Op::SetBuffers, dmkit::kBelowPlaying).Set(dmkit::Op::InitStream, dmkit::In(pmOpened));
    return rules;
}

AsfModule::AsfModule() : dmkit::Module(AsfModeRules(), AsfDriverOptions()) {}

AsfModule::~AsfModule() { Close(); }

dmkit::StreamSource& AsfModule::Source() { throw dmkit::ModuleError(errInternal, "no playback engine"); }

wma::HResult AsfModule::Keep(wma::HResult result) {
    readerResult_.store(result);
    return result;
}

bool AsfModule::Running() const {
    const std::int32_t mode = mode_.load();
    return mode == pmPlaying || mode == pmPaused;
}

std::uint64_t AsfModule::BytesPerSecond() const {
    return static_cast<std::uint64_t>(settings_.SampleRate) * settings_.Channels * settings_.Bits / 8;
}

// --- settings and stages ----------------------------------------------------------

bool AsfModule::SetOutputMode(std::int32_t mode) {
    if (!Allowed(dmkit::Op::SetOutputMode)) return false;
    if (mode == omDirectSound) {
        SetError(errNotImplemented);
        return false;
    }
    return Module::SetOutputMode(mode);
}

bool AsfModule::Open() {
    text_ = DmTextInfo{};
    return Module::Open();
}

void AsfModule::OpenInput() {
    settings_.Position.store(0);
    // Any byte string names a file: bytes that are not UTF-8 (a Latin-1 name)
    // reach the reader escaped, and it opens the file by the same bytes.
    const std::u16string wide = platform::WidenFileName(settings_.InputName.value_or(""));
    if (wide.size() >= kMaxWideName) throw dmkit::ModuleError(errInternal, "the name is too long");
    wma::WmaReader* reader = nullptr;
    if (OpenReader(wide.c_str(), this, &reader, 0) < 0 || reader == nullptr)
        throw dmkit::ModuleError(errInput, "the reader refuses the file");
    reader_ = reader;
}

void AsfModule::ReadStreamFormat() {
    settings_.SampleRate = 0;
    WalkAttributes(*reader_, facts_, text_, readerResult_);
    settings_.CanSetPos = facts_.canSetPos;
    settings_.Position.store(0);
    ReadFormat(*reader_, settings_, readerResult_);
}

void AsfModule::CloseInput() {
    if (reader_ == nullptr) return;
    reader_->Release();  // stops a delivery that is still running down
    reader_ = nullptr;
}

void AsfModule::FillFormatInfo(void* record) {
    auto* info = static_cast<DmFormatInfo16*>(record);
    info->Channels = settings_.Channels;
    info->BitRate = facts_.bitRate;
    info->SampleRate = settings_.SampleRate;
    info->BitsPerSample = settings_.Bits;
}

// --- transport ------------------------------------------------------------------------

bool AsfModule::FailStart() {
    driver().CloseOutput();
    SetError(errInput);
    return false;
}

bool AsfModule::Play() {
    if (!Allowed(dmkit::Op::Play) || !CallbackOutputReady()) return false;
    outputFailed_.store(false);
    driver().SetSeekInProgress(false);
    driver().OpenOutput();  // throws with errOutput set

    std::uint32_t from = settings_.StartLimit.load();
    if (Keep(reader_->SeekStream(from)) != wma::kOk) {
        from = 0;
        if (Keep(reader_->SeekStream(0)) != wma::kOk) return FailStart();
    }
    position_.Restart(from, BytesPerSecond());
    // Playing before the first block can arrive: the end may come at once.
    mode_.store(pmPlaying);
    if (Keep(StartDelivery()) != wma::kOk) {
        mode_.store(pmReady);
        return FailStart();
    }
    return true;
}

wma::HResult AsfModule::StartDelivery() {
    ender_.store(Ender::None);
    return reader_->StartStream();
}

bool AsfModule::Claim(Ender who) {
    Ender none = Ender::None;
    return ender_.compare_exchange_strong(none, who);
}

void AsfModule::RequestPause(bool pause) {
    pauseRequest_.store(pause);
    wake_.Set();
}

bool AsfModule::StopReader() {
    const bool claimed = Claim(Ender::Caller);
    wake_.Set();
    // Waits for a callback in progress, and so for an end the reader's
    // thread claimed to be complete.
    reader_->StopStream();
    return claimed;
}

bool AsfModule::Stop() {
    if (!Allowed(dmkit::Op::Stop)) return false;
    if (Running()) {
        // A block waiting for room on the device, or the drain at the end,
        // gives up at once; the reset then cuts off what is queued.
        driver().CutOff();
        StopReader();
        driver().ResetWaveOut();
        driver().CloseOutput();
    }
    mode_.store(pmOpened);
    return true;
}

bool AsfModule::SetPos(std::int32_t ms) {
    if (!Allowed(dmkit::Op::SetPos)) return false;
    // A position at or past the end is one the reader refuses, and asking it
    // would cost the place it is at (it decodes forward looking for the
    // position): the playback goes on from where it is, as after any refused seek.
    if (facts_.durationMs > 0 && static_cast<std::uint32_t>(ms) >= facts_.durationMs) return true;
    driver().SetSeekInProgress(true);
    if (!StopReader()) {
        // The playback ended meanwhile, everything played: too late to move it.
        driver().SetSeekInProgress(false);
        SetError(errWrongMode);
        return false;
    }
    try {
        driver().DrainOutput();
    } catch (...) {
    }
    driver().SetSeekInProgress(false);
    const auto target = static_cast<std::uint32_t>(ms);
    if (Keep(reader_->SeekStream(target)) == wma::kOk) position_.Restart(target, BytesPerSecond());
    if (StartDelivery() != wma::kOk) {
        // A reader that cannot go on ends the playback rather than leave it playing nothing.
        driver().CloseOutput();
        SetError(errInput);
        mode_.store(pmOpened);
    }
    return true;
}

// --- the reader's callbacks ---------------------------------------------------------------

wma::HResult AsfModule::QueryInterface(const void*, void** object) {
    (void)object;  // nothing is written
    return wma::kNoInterface;
}

wma::HResult AsfModule::HandleSample(const std::uint8_t* data, std::uint32_t size, std::uint32_t) {
    position_.Advance(size);
    while (pauseRequest_.load() && !CallerTookOver()) wake_.WaitFor(dmkit::kPausePoll);
    if (CallerTookOver()) return wma::kOk;  // a stop or a seek takes over; the block is dropped
    // The end limit as it stands when the block would play: one changed
    // while the block was held by a pause counts.
    if (position_.PastLimit(settings_.EndLimit.load())) {
        FinishDelivery(pmEnded);
        return wma::kOk;
    }
    try {
        driver().WriteOutput(data, size);
    } catch (...) {
        outputFailed_.store(true);
        return wma::kFail;
    }
    return wma::kOk;
}

wma::HResult AsfModule::HandleStatus(std::int32_t status, wma::HResult result, void*) {
    // Between a held block let go and the reader's stop, the reader may run
    // on (its blocks are dropped) up to its end: the stop or seek on the
    // caller's thread owns the playback then, and decides how it ends.
    if (CallerTookOver()) return wma::kOk;
    switch (status) {
        case wma::kStatusEndOfStream:
            FinishDelivery(pmEnded);
            break;
        case 0:
        case 6:
        case 7:
            FinishDelivery(pmOpened, FailureError(result));
            break;
        default:
            break;
    }
    return wma::kOk;
}

std::int32_t AsfModule::FailureError(wma::HResult result) const {
    // A block the output refused is the cause worth telling; the reader
    // tells of a file whose data breaks off or is damaged.
    if (outputFailed_.load()) return errOutput;
    return result == wma::kInvalidData ? errInput : errInternal;
}

void AsfModule::FinishDelivery(std::int32_t mode, std::int32_t error) {
    const bool atEnd = mode == pmEnded;
    if (!atEnd && !Claim(Ender::Reader)) return;
    // A stop from the caller's thread cuts the drain short: what is queued
    // is cut off rather than played out by the close.
    if (!driver().cutOff()) {
        try {
            driver().DrainOutput();
        } catch (...) {
        }
    }
    if (atEnd && !Claim(Ender::Reader)) return;
    if (error != errNone) SetError(error);
    reader_->StopStream();
    if (driver().cutOff()) driver().ResetWaveOut();
    driver().CloseOutput();
    mode_.store(mode);
}

}  // namespace asfdec
