/*
 * Sets up a stream for a given feed and drives a module through inputs it must refuse, once per
 * feed. Each round selects the input mode, names the source, opens, tries to start the stream and
 * closes, on the same handle throughout.
 */
#include "module_feeds.h"

#include <gtest/gtest.h>

namespace testing_support {

const char* FeedName(Feed feed) {
    switch (feed) {
        case Feed::File: return "file";
        case Feed::SeekableCallbacks: return "seekable callbacks";
        case Feed::StreamCallbacks: return "stream callbacks";
    }
    return "?";
}

void PrepareStream(MemoryStream& memory, Feed feed, const Bytes& bytes) {
    if (feed == Feed::File) return;
    memory.bytes = bytes;
    // Reached only for the two callback feeds, so not seekable here means StreamCallbacks.
    memory.canSeek = feed == Feed::SeekableCallbacks;
}

void ExpectRefusedThroughEveryFeed(ModuleApi& api, DmHandle h, const std::string& path,
                                   const std::vector<RefusedInput>& inputs) {
    for (const RefusedInput& input : inputs) {
        WriteFile(path, input.bytes);
        for (const Feed feed : kEveryFeed) {
            SCOPED_TRACE(std::string(input.name) + " via " + FeedName(feed));
            // A new stream for each feed starts its open and close counts at zero, which the
            // checks below rely on.
            MemoryStream memory;
            PrepareStream(memory, feed, input.bytes);
            ASSERT_TRUE(api.SetInputMode(h, feed == Feed::File ? imFile : imCallback));
            ASSERT_TRUE(feed == Feed::File ? api.SetInputName(h, path.c_str()) : memory.Install(api.SetInCB, h));
            ASSERT_TRUE(api.Open(h));
            // The second attempt shows that a refusal leaves the instance opened and gives the
            // same error again.
            for (int attempt = 0; attempt < 2; ++attempt) {
                EXPECT_FALSE(api.InitStream(h));
                EXPECT_EQ(api.LastError(h), errInput);
                EXPECT_EQ(api.GetPlayerMode(h), pmOpened);
            }
            EXPECT_EQ(api.GetSize(h), -1);
            EXPECT_EQ(api.LastError(h), errWrongMode);
            // The refusal itself must not close the stream; that is left to Close.
            EXPECT_EQ(memory.closes.load(), 0);
            EXPECT_TRUE(api.Close(h));
            EXPECT_EQ(memory.opens.load(), feed == Feed::File ? 0 : 1);
            EXPECT_EQ(memory.closes.load(), memory.opens.load());
        }
    }
}

}  // namespace testing_support
