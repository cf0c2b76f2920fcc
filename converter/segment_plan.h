// Where a long stream is cut so that several instances of its module decode
// it at once, each from its start limit to its end limit, into its own part
// of one WAV file. Cuts fall on whole seconds: a whole second is a whole
// number of frames at any rate, so each part's place in the file is exact.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace converter {

struct Segment {
    std::uint32_t startSecond = 0;
    std::optional<std::uint32_t> endSecond;  // none: to the end of the stream
};

// Whether a module is known (by tests that compare the two) to deliver from
// a start limit exactly the samples a decode from the start gives there.
// Only such modules have their streams cut; any other converts in one piece.
bool DecodesSegmentsExactly(const std::string& moduleName);

// Streams at least this long are cut: 60 s, or the whole seconds in the
// environment variable DMCONVERT_SPLIT_SECONDS.
std::uint32_t SplitThresholdMs();

// Up to count segments of about the same length covering a stream of
// durationMs; one segment when it is shorter than SplitThresholdMs(), or
// too short to give each segment a second.
std::vector<Segment> PlanSegments(std::uint32_t durationMs, unsigned count);

}  // namespace converter
