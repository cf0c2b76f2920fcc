// The module interface's input callbacks over bytes in memory, for callback
// input tests. The callback context is a MemoryStream*.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "dmod.h"

namespace testing_support {

struct MemoryStream {
    std::vector<std::uint8_t> bytes;
    std::int64_t at = 0;
    bool canSeek = true;
    std::int32_t streamData = 77;
    std::atomic<int> opens{0}, closes{0};

    static DmBool DM_CALL Open(void* ctx, int32_t* streamData, DmBool* canSetPos);
    static DmBool DM_CALL Close(void* ctx, int32_t streamData);
    static DmBool DM_CALL GetSize(void* ctx, int32_t streamData, int32_t* size);
    static DmBool DM_CALL Seek(void* ctx, int32_t streamData, int32_t* newPos, int32_t mode);
    static DmBool DM_CALL Read(void* ctx, int32_t streamData, void* buffer, int32_t toRead, int32_t* read);

    // Hands all five callbacks to a module with this stream as context.
    DmBool Install(DmSetInCBFn setInCB, DmHandle h) {
        return setInCB(h, &Open, &Close, &GetSize, &Seek, &Read, this);
    }
};

}  // namespace testing_support
