// A whole decoder module on the module kit: *.tone files, text files of lines
//
//   frequency 440
//   duration 2.5
//   rate 44100
//   channels 2
//   title A440        (optional; '#' starts a comment line)
//
// play as a sine tone at half the full scale, the same 16-bit sample on every
// channel. The kit supplies the exports, the playback thread, the outputs,
// pause, seek, limits and volume; this file is the input and its identity.
//
//   c++ -std=c++20 -shared -fPIC tone_module.cpp $(pkg-config --cflags --libs dmodkit) -o tone.dmod
#include <dmodkit.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t kMaxText = 4096;

// The tone's sample at frame n.
std::int16_t ToneSample(double frequency, std::uint32_t rate, std::uint64_t n) {
    const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(n) / rate;
    return static_cast<std::int16_t>(std::lround(16383.0 * std::sin(phase)));
}

dmkit::ModuleError NotATone(const char* why) { return dmkit::ModuleError(errInput, why); }

// The number after a key, within [low, high].
double Number(std::istream& words, double low, double high) {
    double value = 0;
    if (!(words >> value) || !(value >= low && value <= high)) throw NotATone("value missing or out of range");
    return value;
}

class ToneInput final : public dmkit::Input {
public:
    // Reads the whole description (the kit hands over the file or the
    // caller's stream at its start).
    explicit ToneInput(dmkit::ByteSource& bytes) {
        std::string text(kMaxText + 1, '\0');
        std::size_t size = 0;
        for (std::int64_t got; size < text.size() && (got = bytes.Read(&text[size], text.size() - size)) != 0;) {
            if (got < 0) throw NotATone("read failed");
            size += static_cast<std::size_t>(got);
        }
        if (size > kMaxText) throw NotATone("too long for a tone description");
        text.resize(size);

        double duration = 0;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string key;
            if (!(words >> key) || key[0] == '#') continue;
            if (key == "frequency") frequency_ = Number(words, 1, 100000);
            else if (key == "duration") duration = Number(words, 0.001, 86400);
            else if (key == "rate") format.rate = static_cast<std::uint32_t>(Number(words, 1000, 384000));
            else if (key == "channels") format.channels = static_cast<std::uint32_t>(Number(words, 1, 8));
            else if (key == "title") std::getline(words >> std::ws, title_);
            else throw NotATone("unknown line");
        }
        if (frequency_ == 0 || duration == 0) throw NotATone("frequency or duration missing");
        format.bits = 16;
        frames_ = static_cast<std::uint64_t>(std::llround(duration * format.rate));
    }

    std::optional<std::uint64_t> PlayableFrames() const override { return frames_; }

    std::size_t ReadPcm(std::uint8_t* out, std::size_t n) override {
        const std::uint64_t frames = std::min<std::uint64_t>(n / FrameBytes(), frames_ - next_);
        for (std::uint64_t i = 0; i < frames; ++i, ++next_) {
            const auto sample = static_cast<std::uint16_t>(ToneSample(frequency_, format.rate, next_));
            for (std::uint32_t c = 0; c < format.channels; ++c) {
                *out++ = static_cast<std::uint8_t>(sample & 0xFF);
                *out++ = static_cast<std::uint8_t>(sample >> 8);
            }
        }
        return static_cast<std::size_t>(frames) * FrameBytes();
    }

    bool SeekFrame(std::uint64_t frame) override {
        if (frame > frames_) return false;
        next_ = frame;
        return true;
    }

    void FillTexts(DmTextInfo& text) const override { dmkit::CopyTextField(text.Title, sizeof text.Title, title_); }

private:
    double frequency_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t next_ = 0;
    std::string title_;
};

}  // namespace

DMOD_MODULE(ToneInput, "Tone Generator", "*.tone",
            "Tone Generator decoder module\nPlays the sine tones that *.tone files describe", 100);
