#include "segment_plan.h"

#include <array>
#include <cstdlib>

namespace converter {

namespace {

constexpr std::uint32_t kDefaultThresholdSeconds = 60;

}  // namespace

bool DecodesSegmentsExactly(const std::string& moduleName) {
    // Vorbis through libvorbisfile's sample-exact seek, FLAC's independent
    // frames, PCM wave data. Not the lossy formats whose decoders carry
    // state across a seek (MP3, Opus, WMA), nor any module the tests do not know.
    static const std::array<const char*, 3> kExact = {"Ogg Vorbis Audio", "FLAC Audio", "Wave Audio"};
    for (const char* name : kExact) {
        if (moduleName == name) return true;
    }
    return false;
}

std::uint32_t SplitThresholdMs() {
    const char* text = std::getenv("DMCONVERT_SPLIT_SECONDS");
    if (text == nullptr || *text == '\0') return kDefaultThresholdSeconds * 1000;
    char* end = nullptr;
    const unsigned long seconds = std::strtoul(text, &end, 10);
    if (*end != '\0' || seconds > 4000000) return kDefaultThresholdSeconds * 1000;
    return static_cast<std::uint32_t>(seconds * 1000);
}

std::vector<Segment> PlanSegments(std::uint32_t durationMs, unsigned count) {
    const std::uint32_t wholeSeconds = durationMs / 1000;
    if (count < 2 || durationMs < SplitThresholdMs() || wholeSeconds < count) return {Segment{}};
    std::vector<Segment> segments;
    std::uint32_t start = 0;
    for (unsigned k = 1; k < count; ++k) {
        // The nearest whole second to an even share.
        const auto cut = static_cast<std::uint32_t>((static_cast<std::uint64_t>(durationMs) * k / count + 500) / 1000);
        if (cut <= start || cut >= wholeSeconds) continue;
        segments.push_back({start, cut});
        start = cut;
    }
    segments.push_back({start, std::nullopt});
    return segments;
}

}  // namespace converter
