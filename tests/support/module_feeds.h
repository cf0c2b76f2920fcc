// The three ways a host hands a module its input (a file by name, a caller's
// stream that can seek, one that cannot), and the checks every module's
// tests share over all three.
#pragma once

#include <string>
#include <vector>

#include "memory_stream.h"
#include "module_api.h"
#include "wav_file.h"

namespace testing_support {

enum class Feed { File, SeekableCallbacks, StreamCallbacks };
inline constexpr Feed kEveryFeed[] = {Feed::File, Feed::SeekableCallbacks, Feed::StreamCallbacks};

const char* FeedName(Feed feed);

// Points memory at bytes for a callback feed (seekable or not); nothing for a file.
void PrepareStream(MemoryStream& memory, Feed feed, const Bytes& bytes);

struct RefusedInput {
    const char* name;
    Bytes bytes;
};

// Each input, written to path for the file feed and given as the caller's
// stream for the others, opens but is refused by DmInitStream (asked twice)
// with errInput: the instance stays pmOpened, answers nothing of a stream,
// and closes at DmClose the one stream it opened.
void ExpectRefusedThroughEveryFeed(ModuleApi& api, DmHandle h, const std::string& path,
                                   const std::vector<RefusedInput>& inputs);

}  // namespace testing_support
