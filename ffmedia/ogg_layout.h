// What the pages of an Ogg file tell beyond what FFmpeg's demuxer reports:
// whether the file ends with a whole page that closes its stream (a cut file
// does not), and, for a chain of streams one after another, how long each
// link plays (FFmpeg states no length for a chain). Internal to the layer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "byte_source.h"

namespace ffmedia {

struct OggLink {
    std::uint64_t frames = 0;  // sample frames the link plays (after the pre-skip of Opus)
    std::uint32_t rate = 0;
};

struct OggEnd {
    bool endsWithStreamEnd = false;  // the last page is whole and marks the end of its stream
};

// Reads the last pages of a seekable source that starts with an Ogg page;
// nothing for another source, or one whose size is unknown. Leaves the
// source at its start.
std::optional<OggEnd> ReadOggEnd(ByteSource& source);

// Walks the page headers of a seekable source from its start: each link of
// the chain that carries audio, in order. Empty when a link's codec is not
// one whose pages give its length, or the source cannot seek.
std::vector<OggLink> ReadOggLinks(ByteSource& source);

}  // namespace ffmedia
