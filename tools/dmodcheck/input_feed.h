// The caller's input callbacks of a checked module: the sample served from
// memory as a stream that can seek (a file) or one that cannot (a pipe: no
// size, no moves). Every call is checked for the context given to DmSetInCB
// and the StreamData its open callback wrote; the first wrong one is kept.
// Callbacks run on the caller's thread and on the module's playback thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "dmod.h"

namespace dmodcheck {

class InputFeed {
public:
    InputFeed(std::string bytes, bool seekable);
    ~InputFeed();
    InputFeed(const InputFeed&) = delete;
    InputFeed& operator=(const InputFeed&) = delete;

    static DmBool DM_CALL Open(void* context, int32_t* streamData, DmBool* canSetPos);
    static DmBool DM_CALL Close(void* context, int32_t streamData);
    static DmBool DM_CALL GetSize(void* context, int32_t streamData, int32_t* size);
    static DmBool DM_CALL Seek(void* context, int32_t streamData, int32_t* newPos, int32_t seekMode);
    static DmBool DM_CALL Read(void* context, int32_t streamData, void* buffer, int32_t bytesToRead,
                               int32_t* bytesRead);

    int Opens();
    int Closes();
    std::string Misuse();  // the first wrong call, "" when none

private:
    // The feed behind context, or null (and the misuse noted) when context
    // is none of the live feeds.
    static InputFeed* Of(void* context, const char* callback);
    bool Served(int32_t streamData, const char* callback);  // false: wrong StreamData, noted

    const std::string bytes_;
    const bool seekable_;
    const int32_t streamData_;
    std::mutex mutex_;
    std::size_t position_ = 0;
    int opens_ = 0;
    int closes_ = 0;
    std::string misuse_;
};

}  // namespace dmodcheck
