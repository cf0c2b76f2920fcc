/*
 * Finds which candidate frequency sounds strongest in one channel. DominantTone runs GoertzelPower
 * over the whole buffer once per candidate, so the powers cover the same samples and compare
 * directly.
 */
#include "tone_probe.h"

#include <cmath>
#include <cstdint>

namespace vorbis_testing {

namespace {

double GoertzelPower(const InterleavedPcm& pcm, unsigned channel, double hz) {
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / pcm.rate);
    double previous = 0.0, beforePrevious = 0.0;
    const std::size_t frameBytes = pcm.channels * 2u;
    // Starts at the channel's first sample and steps by whole frames; a lone byte at the end is
    // left out.
    for (std::size_t at = channel * 2u; at + 1 < pcm.bytes.size(); at += frameBytes) {
        const auto sample = static_cast<std::int16_t>(pcm.bytes[at] | pcm.bytes[at + 1] << 8);
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

}  // namespace

std::size_t DominantTone(const InterleavedPcm& pcm, unsigned channel, const std::vector<double>& tonesHz) {
    std::size_t best = 0;
    // Below the zero power of silence, so a silent channel answers index 0.
    double bestPower = -1.0;
    for (std::size_t i = 0; i < tonesHz.size(); ++i) {
        const double power = GoertzelPower(pcm, channel, tonesHz[i]);
        if (power > bestPower) {
            bestPower = power;
            best = i;
        }
    }
    return best;
}

}  // namespace vorbis_testing
