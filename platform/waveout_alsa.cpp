/*
 * Lists ALSA playback devices and plays PCM on one of them, with every library call going through
 * the table that Alsa() returns. Opening is done in non-blocking mode and the stream is configured
 * before a sink takes ownership of it. The sink writes whole frames and, when the device's buffer
 * is full, waits in short steps so that an interruption from another thread is noticed soon. An
 * interrupted sink stays so until Discard, which must come before the next Play.
 */
#include "waveout_alsa.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "alsa_library.h"
#include "waveout.h"

namespace platform {

namespace {

// The sizes asked for, in microseconds: a buffer of 100 ms in five periods of 20 ms, which is 4410
// and 882 frames at 44100 Hz.
constexpr unsigned kBufferMicros = 100'000;
constexpr unsigned kPeriodMicros = 20'000;
constexpr int kWaitMillis = 10;  // how often a blocked write looks for an interruption
// A device that takes no frame for this long counts as broken.
constexpr auto kStallLimit = std::chrono::seconds(2);
// Added to the buffer's length, this bounds the wait in Finish at about 600 ms.
constexpr auto kFinishSlack = std::chrono::milliseconds(500);

void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints every failed open to stderr; probing must not.
class QuietAlsa {
public:
    // The handler is global to the library, so it is replaced only for the life of this object;
    // null brings back ALSA's own.
    explicit QuietAlsa(const AlsaApi& alsa) : alsa_(alsa) { alsa_.snd_lib_error_set_handler(&QuietAlsaError); }
    ~QuietAlsa() { alsa_.snd_lib_error_set_handler(nullptr); }

private:
    const AlsaApi& alsa_;
};

// One of ALSA's opaque records, freed with the scope.
template <class Record>
class AlsaRecord {
public:
    AlsaRecord(int (*allocate)(Record**), void (*release)(Record*)) : release_(release) {
        // A failed allocation leaves null, which callers must test for and which the destructor
        // does not release.
        if (allocate(&record_) < 0) record_ = nullptr;
    }
    ~AlsaRecord() {
        if (record_ != nullptr) release_(record_);
    }
    AlsaRecord(const AlsaRecord&) = delete;
    AlsaRecord& operator=(const AlsaRecord&) = delete;
    Record* get() const { return record_; }

private:
    Record* record_ = nullptr;
    void (*release_)(Record*);
};

snd_pcm_format_t AlsaFormat(std::uint16_t bits) {
    switch (bits) {
        case 8: return SND_PCM_FORMAT_U8;
        case 16: return SND_PCM_FORMAT_S16_LE;
        // Three packed bytes a sample, not 24 bits held in a four-byte word.
        case 24: return SND_PCM_FORMAT_S24_3LE;
        case 32: return SND_PCM_FORMAT_S32_LE;
        default: return SND_PCM_FORMAT_UNKNOWN;
    }
}

// Sets up the stream; 0 or a negative ALSA error. formatRefused tells a format
// the device does not take from other failures.
int Configure(const AlsaApi& a, snd_pcm_t* pcm, const PcmFormat& f, bool& formatRefused) {
    const AlsaRecord<snd_pcm_hw_params_t> params(a.snd_pcm_hw_params_malloc, a.snd_pcm_hw_params_free);
    snd_pcm_hw_params_t* hw = params.get();
    if (hw == nullptr) return -ENOMEM;
    int err = a.snd_pcm_hw_params_any(pcm, hw);
    if (err < 0) return err;
    // Raised ahead of the four settings that describe the format and lowered after them, so an
    // early return in between reports a refusal.
    formatRefused = true;
    // The last argument for the rate, 0, asks for exactly that rate: a device that could only come
    // near it is refused, since it would play at the wrong speed.
    if ((err = a.snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (err = a.snd_pcm_hw_params_set_format(pcm, hw, AlsaFormat(f.bitsPerSample))) < 0 ||
        (err = a.snd_pcm_hw_params_set_channels(pcm, hw, f.channels)) < 0 ||
        (err = a.snd_pcm_hw_params_set_rate(pcm, hw, f.samplesPerSec, 0)) < 0) {
        return err;
    }
    formatRefused = false;
    unsigned buffer = kBufferMicros;
    unsigned period = kPeriodMicros;
    // Buffer and period times are wishes: ALSA picks the nearest it can do, and the results are
    // not checked because the stream works with other sizes too.
    a.snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer, nullptr);
    a.snd_pcm_hw_params_set_period_time_near(pcm, hw, &period, nullptr);
    if ((err = a.snd_pcm_hw_params(pcm, hw)) < 0) return err;
    return a.snd_pcm_prepare(pcm);
}

class AlsaSink final : public PcmSink {
public:
    AlsaSink(const AlsaApi& alsa, snd_pcm_t* pcm, const PcmFormat& format) : alsa_(alsa), pcm_(pcm), format_(format) {}
    ~AlsaSink() override { alsa_.snd_pcm_close(pcm_); }

    PlayResult Play(const std::uint8_t* data, std::size_t size, std::uint32_t) override {
        // ALSA takes whole frames; a part of a frame waits for the next piece.
        pending_.insert(pending_.end(), data, data + size);
        // With 4-byte frames and 10 pending bytes, two frames are written and 2 bytes stay for the
        // next call.
        const std::size_t frameBytes = format_.blockAlign;
        const std::size_t frames = pending_.size() / frameBytes;
        std::size_t done = 0;
        auto lastProgress = std::chrono::steady_clock::now();
        while (done < frames) {
            // Leaves pending_ as it is, including frames the device already took; Discard clears
            // it.
            if (interrupted_.load()) return PlayResult::Interrupted;
            const snd_pcm_sframes_t n =
                alsa_.snd_pcm_writei(pcm_, pending_.data() + done * frameBytes, frames - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                // The stall limit runs from the last frame taken, so a long piece on a slow but
                // working device does not fail.
                lastProgress = std::chrono::steady_clock::now();
            } else if (n == -EAGAIN || n == 0) {
                if (std::chrono::steady_clock::now() - lastProgress > kStallLimit) return PlayResult::Failed;
                // Returns as soon as there is room, or after 10 ms to look at the flag again.
                alsa_.snd_pcm_wait(pcm_, kWaitMillis);
            } else if (alsa_.snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) {
                // snd_pcm_recover readies the stream again after an underrun or a suspend, and the
                // loop then offers the same frames once more; only an error it cannot cure ends
                // the call.
                return PlayResult::Failed;
            }
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frames * frameBytes));
        return PlayResult::Played;
    }

    // Called while another thread may be inside Play, so it touches nothing but the atomic flag;
    // the sound itself stops in Discard.
    void Interrupt() override { interrupted_.store(true); }

    void Discard() override {
        // Dropping silences the device at once and throws away its buffer, but leaves the stream
        // stopped, so it has to be prepared before it takes frames again.
        alsa_.snd_pcm_drop(pcm_);
        alsa_.snd_pcm_prepare(pcm_);
        pending_.clear();
        // Cleared here and not at the start of Play, which would lose an interruption arriving
        // just before that call.
        interrupted_.store(false);
    }

    void Finish() override {
        // Wait for the buffered sound by ALSA's own count, never longer than
        // the buffer could hold; a stream that stopped has nothing left.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::microseconds(kBufferMicros) + kFinishSlack;
        while (std::chrono::steady_clock::now() < deadline) {
            // The frames still to be heard, asked for again every 10 ms until none are left.
            snd_pcm_sframes_t delay = 0;
            if (alsa_.snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING || alsa_.snd_pcm_delay(pcm_, &delay) < 0 || delay <= 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMillis));
        }
        alsa_.snd_pcm_drop(pcm_);
    }

private:
    const AlsaApi& alsa_;
    snd_pcm_t* const pcm_;
    const PcmFormat format_;
    // After a completed Play this holds less than one frame.
    std::vector<std::uint8_t> pending_;
    std::atomic<bool> interrupted_{false};
};

bool CanOpen(const AlsaApi& a, const char* name) {
    snd_pcm_t* pcm = nullptr;
    // Non-blocking, so a device in use by another program fails at once instead of holding up the
    // listing; it is then left out.
    if (a.snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
    a.snd_pcm_close(pcm);
    return true;
}

void AddHardwareDevices(const AlsaApi& a, int card, std::vector<WaveOutDeviceInfo>& out) {
    const AlsaRecord<snd_ctl_card_info_t> cardRecord(a.snd_ctl_card_info_malloc, a.snd_ctl_card_info_free);
    const AlsaRecord<snd_pcm_info_t> pcmRecord(a.snd_pcm_info_malloc, a.snd_pcm_info_free);
    snd_ctl_card_info_t* cardInfo = cardRecord.get();
    snd_pcm_info_t* pcmInfo = pcmRecord.get();
    if (cardInfo == nullptr || pcmInfo == nullptr) return;
    snd_ctl_t* ctl = nullptr;
    // The control interface takes the card's index, such as "hw:0", while the playback names built
    // below use its id.
    const std::string ctlName = "hw:" + std::to_string(card);
    if (a.snd_ctl_open(&ctl, ctlName.c_str(), 0) < 0) return;
    if (a.snd_ctl_card_info(ctl, cardInfo) == 0) {
        const std::string id = a.snd_ctl_card_info_get_id(cardInfo);
        const std::string cardName = a.snd_ctl_card_info_get_name(cardInfo);
        // Starting from -1 asks for the first device, and ALSA sets -1 again after the last.
        for (int dev = -1; a.snd_ctl_pcm_next_device(ctl, &dev) == 0 && dev >= 0;) {
            a.snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(dev));
            a.snd_pcm_info_set_subdevice(pcmInfo, 0);
            a.snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_PLAYBACK);
            if (a.snd_ctl_pcm_info(ctl, pcmInfo) < 0) continue;  // capture only
            // A card with id PCH and device 3 gives "plughw:CARD=PCH,DEV=3". The plughw layer
            // converts formats and rates that the hardware itself lacks.
            const std::string pcm = "plughw:CARD=" + id + ",DEV=" + std::to_string(dev);
            // Added without a trial open, so a listed device can still fail to open later.
            out.push_back({"ALSA " + cardName + ": " + a.snd_pcm_info_get_name(pcmInfo) + " (" + pcm + ")",
                           WaveOutBackend::Alsa, pcm});
        }
    }
    a.snd_ctl_close(ctl);
}

}  // namespace

std::vector<WaveOutDeviceInfo> AlsaDevices() {
    std::vector<WaveOutDeviceInfo> devices;
    const AlsaApi* alsa = Alsa();
    if (alsa == nullptr) return devices;
    const AlsaApi& a = *alsa;
    // Lives to the end of the function, covering the trial open and the walk over the cards.
    QuietAlsa quiet(a);
    if (CanOpen(a, "default")) devices.push_back({"ALSA default device (default)", WaveOutBackend::Alsa, "default"});
    for (int card = -1; a.snd_card_next(&card) == 0 && card >= 0;) AddHardwareDevices(a, card, devices);
    return devices;
}

std::unique_ptr<PcmSink> OpenAlsaSink(const std::string& name, const PcmFormat& format, MmResult& error) {
    const AlsaApi* alsa = Alsa();
    if (alsa == nullptr) {
        error = kMmError;
        return nullptr;
    }
    const AlsaApi& a = *alsa;
    snd_pcm_t* pcm = nullptr;
    // Play depends on this mode: a blocking write would not return to look at the interruption
    // flag.
    if (a.snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        error = kMmError;
        return nullptr;
    }
    bool formatRefused = false;
    if (Configure(a, pcm, format, formatRefused) < 0) {
        // No sink owns the handle yet, so it has to be closed here.
        a.snd_pcm_close(pcm);
        error = formatRefused ? kWaveBadFormat : kMmError;
        return nullptr;
    }
    return std::make_unique<AlsaSink>(a, pcm, format);
}

}  // namespace platform
