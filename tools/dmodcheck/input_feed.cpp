/*
 * Serves a byte string to a module through C-style callbacks and records how they are used. Each
 * callback first looks its context up among the live feeds, then locks that feed and, except in
 * Open, checks the StreamData. The list of live feeds and the note on a stray context are shared
 * by all feeds under one lock, while position, counters and misuse belong to a feed and its own
 * lock.
 */
#include "input_feed.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace dmodcheck {

namespace {

// Values no module would come upon by chance, one per feed.
std::int32_t g_nextStreamData = 0x5EED0001;

std::mutex g_liveMutex;
std::set<void*> g_live;
std::string g_strayContext;  // a callback that got a context of no live feed

}  // namespace

InputFeed::InputFeed(std::string bytes, bool seekable)
    : bytes_(std::move(bytes)), seekable_(seekable), streamData_(g_nextStreamData++) {
    std::lock_guard lock(g_liveMutex);
    g_live.insert(this);
}

InputFeed::~InputFeed() {
    std::lock_guard lock(g_liveMutex);
    g_live.erase(this);
}

// The context is compared as a bare address and cast only once it is found, so a wrong pointer is
// never followed.
InputFeed* InputFeed::Of(void* context, const char* callback) {
    std::lock_guard lock(g_liveMutex);
    if (g_live.count(context) != 0) return static_cast<InputFeed*>(context);
    if (g_strayContext.empty()) {
        g_strayContext = std::string("the ") + callback +
                         " callback got a context that is not the one given to DmSetInCB: hand CallbackContext back "
                         "to every input callback";
    }
    return nullptr;
}

// Call with the feed's mutex_ held, since misuse_ is written here without locking.
bool InputFeed::Served(int32_t streamData, const char* callback) {
    if (streamData == streamData_) return true;
    if (misuse_.empty()) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "the %s callback got StreamData 0x%08X, not the 0x%08X the open callback wrote: hand that "
                      "value back to every later input callback of the stream",
                      callback, static_cast<unsigned>(streamData), static_cast<unsigned>(streamData_));
        misuse_ = text;
    }
    return false;
}

DmBool DM_CALL InputFeed::Open(void* context, int32_t* streamData, DmBool* canSetPos) {
    InputFeed* feed = Of(context, "open");
    if (feed == nullptr || streamData == nullptr || canSetPos == nullptr) return 0;
    std::lock_guard lock(feed->mutex_);
    ++feed->opens_;
    // Every open starts again at the first byte, wherever an earlier read stopped.
    feed->position_ = 0;
    *streamData = feed->streamData_;
    *canSetPos = feed->seekable_ ? 1 : 0;
    return 1;
}

DmBool DM_CALL InputFeed::Close(void* context, int32_t streamData) {
    InputFeed* feed = Of(context, "close");
    if (feed == nullptr) return 0;
    std::lock_guard lock(feed->mutex_);
    // Counted before the StreamData is checked, so a close with a wrong value still counts as a
    // close.
    ++feed->closes_;
    return feed->Served(streamData, "close") ? 1 : 0;
}

DmBool DM_CALL InputFeed::GetSize(void* context, int32_t streamData, int32_t* size) {
    InputFeed* feed = Of(context, "size");
    if (feed == nullptr || size == nullptr) return 0;
    std::lock_guard lock(feed->mutex_);
    if (!feed->Served(streamData, "size")) return 0;
    // A pipe does not know its size.
    *size = feed->seekable_ ? static_cast<int32_t>(feed->bytes_.size()) : -1;
    return 1;
}

DmBool DM_CALL InputFeed::Seek(void* context, int32_t streamData, int32_t* newPos, int32_t seekMode) {
    InputFeed* feed = Of(context, "seek");
    if (feed == nullptr || newPos == nullptr) return 0;
    std::lock_guard lock(feed->mutex_);
    if (!feed->Served(streamData, "seek") || !feed->seekable_) return 0;  // a pipe neither moves nor tells
    // Mode 1 only reports the position through newPos; mode 0 takes newPos as the absolute target.
    if (seekMode == 1) {
        *newPos = static_cast<int32_t>(feed->position_);
        return 1;
    }
    // The negative test comes before the cast, which would turn -1 into a huge offset. A target
    // equal to the size is allowed and puts the stream at its end.
    if (seekMode != 0 || *newPos < 0 || static_cast<std::size_t>(*newPos) > feed->bytes_.size()) return 0;
    feed->position_ = static_cast<std::size_t>(*newPos);
    return 1;
}

DmBool DM_CALL InputFeed::Read(void* context, int32_t streamData, void* buffer, int32_t bytesToRead,
                               int32_t* bytesRead) {
    InputFeed* feed = Of(context, "read");
    if (feed == nullptr || bytesRead == nullptr) return 0;
    std::lock_guard lock(feed->mutex_);
    *bytesRead = 0;
    if (!feed->Served(streamData, "read") || bytesToRead < 0 || (buffer == nullptr && bytesToRead > 0)) return 0;
    // position_ never passes the size, so the subtraction cannot wrap. With 10 bytes and position
    // 8, a request for 4 gets 2 and the next gets 0, still answered true: that is the end of the
    // stream.
    const std::size_t count =
        std::min(static_cast<std::size_t>(bytesToRead), feed->bytes_.size() - feed->position_);
    if (count > 0) std::memcpy(buffer, feed->bytes_.data() + feed->position_, count);
    feed->position_ += count;
    *bytesRead = static_cast<int32_t>(count);
    return 1;
}

int InputFeed::Opens() {
    std::lock_guard lock(mutex_);
    return opens_;
}

int InputFeed::Closes() {
    std::lock_guard lock(mutex_);
    return closes_;
}

std::string InputFeed::Misuse() {
    {
        // A stray context cannot be tied to a feed, so every feed reports it, ahead of its own
        // misuse. This lock is released before mutex_ is taken, so the two are not held together.
        std::lock_guard lock(g_liveMutex);
        if (!g_strayContext.empty()) return g_strayContext;
    }
    std::lock_guard lock(mutex_);
    return misuse_;
}

}  // namespace dmodcheck
