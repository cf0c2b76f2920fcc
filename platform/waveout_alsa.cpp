#include "waveout_alsa.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "waveout.h"

namespace platform {

namespace {

constexpr unsigned kBufferMicros = 100'000;
constexpr unsigned kPeriodMicros = 20'000;
constexpr int kWaitMillis = 10;  // how often a blocked write looks for an interruption
// A device that takes no frame for this long counts as broken.
constexpr auto kStallLimit = std::chrono::seconds(2);
constexpr auto kFinishSlack = std::chrono::milliseconds(500);

void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints every failed open to stderr; probing must not.
class QuietAlsa {
public:
    QuietAlsa() { snd_lib_error_set_handler(&QuietAlsaError); }
    ~QuietAlsa() { snd_lib_error_set_handler(nullptr); }
};

snd_pcm_format_t AlsaFormat(std::uint16_t bits) {
    switch (bits) {
        case 8: return SND_PCM_FORMAT_U8;
        case 16: return SND_PCM_FORMAT_S16_LE;
        case 24: return SND_PCM_FORMAT_S24_3LE;
        case 32: return SND_PCM_FORMAT_S32_LE;
        default: return SND_PCM_FORMAT_UNKNOWN;
    }
}

// Sets up the stream; 0 or a negative ALSA error. formatRefused tells a format
// the device does not take from other failures.
int Configure(snd_pcm_t* pcm, const PcmFormat& f, bool& formatRefused) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(pcm, hw);
    if (err < 0) return err;
    formatRefused = true;
    if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (err = snd_pcm_hw_params_set_format(pcm, hw, AlsaFormat(f.bitsPerSample))) < 0 ||
        (err = snd_pcm_hw_params_set_channels(pcm, hw, f.channels)) < 0 ||
        (err = snd_pcm_hw_params_set_rate(pcm, hw, f.samplesPerSec, 0)) < 0) {
        return err;
    }
    formatRefused = false;
    unsigned buffer = kBufferMicros;
    unsigned period = kPeriodMicros;
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &period, nullptr);
    if ((err = snd_pcm_hw_params(pcm, hw)) < 0) return err;
    return snd_pcm_prepare(pcm);
}

class AlsaSink final : public PcmSink {
public:
    AlsaSink(snd_pcm_t* pcm, const PcmFormat& format) : pcm_(pcm), format_(format) {}
    ~AlsaSink() override { snd_pcm_close(pcm_); }

    PlayResult Play(const std::uint8_t* data, std::size_t size, std::uint32_t) override {
        // ALSA takes whole frames; a part of a frame waits for the next piece.
        pending_.insert(pending_.end(), data, data + size);
        const std::size_t frameBytes = format_.blockAlign;
        const std::size_t frames = pending_.size() / frameBytes;
        std::size_t done = 0;
        auto lastProgress = std::chrono::steady_clock::now();
        while (done < frames) {
            if (interrupted_.load()) return PlayResult::Interrupted;
            const snd_pcm_sframes_t n =
                snd_pcm_writei(pcm_, pending_.data() + done * frameBytes, frames - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                lastProgress = std::chrono::steady_clock::now();
            } else if (n == -EAGAIN || n == 0) {
                if (std::chrono::steady_clock::now() - lastProgress > kStallLimit) return PlayResult::Failed;
                snd_pcm_wait(pcm_, kWaitMillis);
            } else if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) {
                return PlayResult::Failed;
            }
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frames * frameBytes));
        return PlayResult::Played;
    }

    void Interrupt() override { interrupted_.store(true); }

    void Discard() override {
        snd_pcm_drop(pcm_);
        snd_pcm_prepare(pcm_);
        pending_.clear();
        interrupted_.store(false);
    }

    void Finish() override {
        // Wait for the buffered sound by ALSA's own count, never longer than
        // the buffer could hold; a stream that stopped has nothing left.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::microseconds(kBufferMicros) + kFinishSlack;
        while (std::chrono::steady_clock::now() < deadline) {
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING || snd_pcm_delay(pcm_, &delay) < 0 || delay <= 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMillis));
        }
        snd_pcm_drop(pcm_);
    }

private:
    snd_pcm_t* const pcm_;
    const PcmFormat format_;
    std::vector<std::uint8_t> pending_;
    std::atomic<bool> interrupted_{false};
};

bool CanOpen(const char* name) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
    snd_pcm_close(pcm);
    return true;
}

void AddHardwareDevices(int card, std::vector<WaveOutDeviceInfo>& out) {
    snd_ctl_t* ctl = nullptr;
    const std::string ctlName = "hw:" + std::to_string(card);
    if (snd_ctl_open(&ctl, ctlName.c_str(), 0) < 0) return;
    snd_ctl_card_info_t* cardInfo = nullptr;
    snd_ctl_card_info_alloca(&cardInfo);
    snd_pcm_info_t* pcmInfo = nullptr;
    snd_pcm_info_alloca(&pcmInfo);
    if (snd_ctl_card_info(ctl, cardInfo) == 0) {
        const std::string id = snd_ctl_card_info_get_id(cardInfo);
        const std::string cardName = snd_ctl_card_info_get_name(cardInfo);
        for (int dev = -1; snd_ctl_pcm_next_device(ctl, &dev) == 0 && dev >= 0;) {
            snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(dev));
            snd_pcm_info_set_subdevice(pcmInfo, 0);
            snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_PLAYBACK);
            if (snd_ctl_pcm_info(ctl, pcmInfo) < 0) continue;  // capture only
            const std::string pcm = "plughw:CARD=" + id + ",DEV=" + std::to_string(dev);
            out.push_back({"ALSA " + cardName + ": " + snd_pcm_info_get_name(pcmInfo) + " (" + pcm + ")",
                           WaveOutBackend::Alsa, pcm});
        }
    }
    snd_ctl_close(ctl);
}

}  // namespace

std::vector<WaveOutDeviceInfo> AlsaDevices() {
    QuietAlsa quiet;
    std::vector<WaveOutDeviceInfo> devices;
    if (CanOpen("default")) devices.push_back({"ALSA default device (default)", WaveOutBackend::Alsa, "default"});
    for (int card = -1; snd_card_next(&card) == 0 && card >= 0;) AddHardwareDevices(card, devices);
    return devices;
}

std::unique_ptr<PcmSink> OpenAlsaSink(const std::string& name, const PcmFormat& format, MmResult& error) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        error = kMmError;
        return nullptr;
    }
    bool formatRefused = false;
    if (Configure(pcm, format, formatRefused) < 0) {
        snd_pcm_close(pcm);
        error = formatRefused ? kWaveBadFormat : kMmError;
        return nullptr;
    }
    return std::make_unique<AlsaSink>(pcm, format);
}

}  // namespace platform
