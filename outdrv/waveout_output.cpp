#include "waveout_output.h"

#include <algorithm>
#include <thread>

#include "message_queue.h"

namespace outdrv {

namespace {

using platform::kMmOk;

// The stream's own format, rate included: a device that cannot take it
// refuses the open rather than playing at another speed.
platform::PcmFormat DeviceFormat(const dmkit::StreamSettings& s) {
    return platform::MakePcmFormat(s.Channels, s.SampleRate, s.Bits);
}

// A count below one would make every write wait for ever.
std::uint32_t SlotCount(const dmkit::StreamSettings& s) {
    return static_cast<std::uint32_t>(std::max<std::int32_t>(s.BufferCount, 1));
}

}  // namespace

void OpenWaveOut::Set(platform::WaveOut* device) {
    std::lock_guard lock(mutex_);
    device_ = device;
}

WaveOutOutput::WaveOutOutput(OutputDriver& driver, OpenWaveOut& shared)
    : OutputBackend(driver),
      shared_(shared),
      noticesByFunction_(driver.options().deviceNotices == DriverOptions::DeviceNotices::ToFunction) {
    if (platform::WaveOutDeviceCount() == 0) Fail("no sound device");
    platform::WaveNotify notify;
    if (noticesByFunction_) {
        // The device's thread may make no device call: it only hands the header on.
        notify = platform::WaveNotify::ToFunction([this](platform::WaveOut&, std::uint32_t message,
                                                         platform::WaveHeader& header) {
            if (message != platform::MM_WOM_DONE) return;
            {
                std::lock_guard lock(doneMutex_);
                done_.push_back(&header);
            }
            doneCv_.notify_all();
        });
    } else {
        // The device's notices go to this thread's queue, so it needs one before the device opens.
        notify = platform::WaveNotify::ToThread(platform::EnsureMessageQueue());
    }
    if (platform::WaveOut::Open(device_, settings().DeviceNumber, DeviceFormat(settings()), std::move(notify)) !=
        kMmOk) {
        Fail("the sound device cannot be opened");
    }
    device_->Reset();
    std::this_thread::sleep_for(kWaveOutPoll);
    shared_.Set(device_.get());
    MarkOpen();
}

WaveOutOutput::~WaveOutOutput() { shared_.Set(nullptr); }

void WaveOutOutput::Write(const std::uint8_t* block, std::uint32_t size) {
    if (settings().UseOutCB.load()) driver().CallOutCB(block, size);
    if (!WaitForInFlightBelow(SlotCount(settings()), true)) return;
    if (driver().cutOff()) return;  // stopping: the block would only be reset away

    auto owned = std::make_unique<Block>();
    owned->bytes.assign(block, block + size);
    owned->header.data = owned->bytes.data();
    owned->header.bufferLength = size;
    platform::WaveHeader& header = owned->header;
    if (device_->Prepare(header) != kMmOk) Fail("the sound device refused a block");
    blocks_.emplace(&header, std::move(owned));
    if (device_->Write(header) != kMmOk) {
        device_->Unprepare(header);
        blocks_.erase(&header);
        Fail("the sound device refused a block");
    }
    ++inFlight_;
}

bool WaveOutOutput::WaitForInFlightBelow(std::uint32_t limit, bool forWrite) {
    ReclaimPlayedBuffers();
    while (inFlight_ >= limit && !driver().cutOff()) {
        if (forWrite ? driver().seekInProgress() : driver().drainInterrupted()) return false;
        PollPause();
        ReclaimPlayedBuffers();
    }
    return true;
}

// One poll period, cut short when the device's notice arrives: with few
// blocks in flight a full 77 ms between a block's end and the next write
// would leave the device silent (one block of 93 ms would play at 154 ms).
void WaveOutOutput::PollPause() {
    if (!noticesByFunction_) {
        platform::WaitThreadMessage(kWaveOutPoll);
        return;
    }
    std::unique_lock lock(doneMutex_);
    doneCv_.wait_for(lock, kWaveOutPoll, [this] { return !done_.empty(); });
}

void WaveOutOutput::ReclaimPlayedBuffers() {
    if (noticesByFunction_) {
        std::vector<const platform::WaveHeader*> played;
        {
            std::lock_guard lock(doneMutex_);
            played.swap(done_);
        }
        for (const platform::WaveHeader* header : played) TakeBack(header);
        return;
    }
    platform::ThreadMessage message;
    while (platform::PeekThreadMessage(message)) {
        platform::TakeThreadMessage(message);
        if (message.message != platform::MM_WOM_DONE) {
            platform::DispatchThreadMessage(message);
            continue;
        }
        // Only a notice of this device is acted on; a stray one (an earlier
        // device on this thread) names memory that is gone.
        if (message.param1 != reinterpret_cast<std::uintptr_t>(device_.get())) continue;
        TakeBack(reinterpret_cast<const platform::WaveHeader*>(message.param2));
    }
}

void WaveOutOutput::TakeBack(const platform::WaveHeader* header) {
    const auto it = blocks_.find(header);
    if (it == blocks_.end()) return;  // not a block of ours
    Block& played = *it->second;
    driver().CallOutCB(played.bytes.data(), played.header.bufferLength);
    device_->Unprepare(played.header);
    blocks_.erase(it);
    if (inFlight_ > 0) --inFlight_;
}

void WaveOutOutput::Drain() { WaitForInFlightBelow(1, false); }

void WaveOutOutput::Reset() {
    device_->Reset();
    ReclaimPlayedBuffers();
    inFlight_ = 0;
}

void WaveOutOutput::Close() noexcept {
    shared_.Set(nullptr);
    try {
        while (device_->Close() == platform::WAVERR_STILLPLAYING) {
            ReclaimPlayedBuffers();
            PollPause();
        }
        ReclaimPlayedBuffers();
    } catch (...) {
        // Ends the retries; the device is reset and closed when it is destroyed.
    }
    driver().MonitoringEnd();
    device_.reset();
    blocks_.clear();
    inFlight_ = 0;
}

// --- volume ----------------------------------------------------------------------------

bool WaveOutCanSetVolume(const dmkit::StreamSettings& settings, bool& leftRight) {
    platform::WaveOutCaps caps;
    if (platform::WaveOutGetCaps(settings.DeviceNumber, caps) != kMmOk) return false;
    leftRight = (caps.support & platform::WAVECAPS_LRVOLUME) != 0;
    return (caps.support & platform::WAVECAPS_VOLUME) != 0;
}

namespace {

enum class Through { OpenDevice, ShortOpen, Nothing };

// Runs use on the open device, or else on the device of DeviceNumber opened
// without notices just for it; says which, or that neither could be had.
template <class Use>
Through WithSomeDevice(OpenWaveOut& open, const dmkit::StreamSettings& settings, Use use) {
    if (open.With(use)) return Through::OpenDevice;
    std::unique_ptr<platform::WaveOut> device;
    if (platform::WaveOut::Open(device, settings.DeviceNumber, DeviceFormat(settings)) != kMmOk) {
        return Through::Nothing;
    }
    use(*device);
    device->Close();
    return Through::ShortOpen;
}

}  // namespace

bool WaveOutSetVolume(OpenWaveOut& open, const dmkit::StreamSettings& settings, std::uint32_t volume,
                      bool& setFailed) {
    bool ok = false;
    const Through through =
        WithSomeDevice(open, settings, [&](platform::WaveOut& device) { ok = device.SetVolume(volume) == kMmOk; });
    setFailed = through == Through::ShortOpen && !ok;
    return ok;
}

bool WaveOutGetVolume(OpenWaveOut& open, const dmkit::StreamSettings& settings, std::uint32_t& volume) {
    bool ok = false;
    WithSomeDevice(open, settings, [&](platform::WaveOut& device) { ok = device.GetVolume(volume) == kMmOk; });
    return ok;
}

}  // namespace outdrv
