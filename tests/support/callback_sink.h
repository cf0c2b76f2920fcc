// The module interface's output callbacks collecting what a module delivers,
// for callback output tests. The callback context is a CallbackSink*. Called
// on the playback thread; read by the test after the playback ended or under
// the sink's lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "dmod.h"

namespace testing_support {

struct CallbackSink {
    struct Block {
        std::vector<std::uint8_t> bytes;
        int32_t bits, channels, rate;
    };

    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Block> blocks;
    std::vector<int> actions;      // 1 start, 0 end, in order
    int refuseDataAfter = -1;      // answer false to block number N (0-based)
    bool refuseStart = false;
    bool holdAfterFirstBlock = false;  // the first data call waits until Release()
    bool released = false;
    bool keepBytes = true;             // false: record sizes only

    static DmBool DM_CALL Data(void* data, int32_t bits, int32_t channels, int32_t rate, int32_t size, void* ctx);
    static DmBool DM_CALL Action(DmBoolArg init, void* ctx);

    DmBool Install(DmSetOutCBFn setOutCB, DmHandle h) { return setOutCB(h, &Data, &Action, this); }
    void Release();
    std::vector<std::uint8_t> AllBytes();
    std::size_t BlockCount();
    // Waits until at least n blocks arrived (or the time ran out).
    bool WaitForBlocks(std::size_t n, int timeoutMs = 5000);
};

}  // namespace testing_support
