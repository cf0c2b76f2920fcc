// One stream converted by several instances of its module at once: each
// decodes one segment (segment_plan.h) between its start and end limits to
// callback output and writes it at its own place in the WAV file, and the
// header goes in last. The file is byte for byte what one instance writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert_file.h"
#include "segment_plan.h"

namespace converter {

// Decodes segments of input with the module file into path (the WAV is
// written from scratch); durationMs is the stream's length as the module
// states it. True when every segment delivered exactly the samples it
// covers, in one format, and the file is complete. False otherwise: what is
// in path then is of no use, and the caller converts in one piece (which
// also finds the words for whatever went wrong). Each segment runs on a
// thread of its own; hooks run on the calling thread.
bool ConvertInSegments(const std::string& module, const std::string& input, std::int32_t durationMs,
                       const std::vector<Segment>& segments, const std::string& path, const ConversionHooks& hooks);

}  // namespace converter
