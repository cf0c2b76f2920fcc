/*
 * Blocks are appended under the sink's mutex and wake the waiters, so a test thread can wait for a
 * count or join the bytes while the playback thread still delivers.
 */
#include "callback_sink.h"

#include <chrono>

namespace testing_support {

DmBool DM_CALL CallbackSink::Data(void* data, int32_t bits, int32_t channels, int32_t rate, int32_t size,
                                  void* ctx) {
    auto& s = *static_cast<CallbackSink*>(ctx);
    std::unique_lock lock(s.mutex);
    const auto* p = static_cast<const std::uint8_t*>(data);
    s.blocks.push_back({s.keepBytes ? std::vector<std::uint8_t>(p, p + size) : std::vector<std::uint8_t>(),
                        bits, channels, rate});
    const int index = static_cast<int>(s.blocks.size()) - 1;
    s.cv.notify_all();
    if (s.holdAfterFirstBlock && index == 0) {
        // The wait gives up the mutex, so Release and BlockCount can get in meanwhile; after 10
        // seconds the call goes on even without a release.
        s.cv.wait_for(lock, std::chrono::seconds(10), [&] { return s.released; });
    }
    // A refused block is already stored: with refuseDataAfter at 2 the third block is answered 0
    // and still counts.
    return index == s.refuseDataAfter ? 0 : 1;
}

DmBool DM_CALL CallbackSink::Action(DmBoolArg init, void* ctx) {
    auto& s = *static_cast<CallbackSink*>(ctx);
    std::lock_guard lock(s.mutex);
    // Only the low byte of init decides: 0x100 reads as an end, 0x101 as a start.
    const int start = (init & 0xFF) != 0 ? 1 : 0;
    s.actions.push_back(start);
    return start == 1 && s.refuseStart ? 0 : 1;
}

void CallbackSink::Release() {
    std::lock_guard lock(mutex);
    released = true;
    cv.notify_all();
}

std::vector<std::uint8_t> CallbackSink::AllBytes() {
    std::lock_guard lock(mutex);
    std::vector<std::uint8_t> all;
    for (const auto& b : blocks) all.insert(all.end(), b.bytes.begin(), b.bytes.end());
    return all;
}

std::size_t CallbackSink::BlockCount() {
    std::lock_guard lock(mutex);
    return blocks.size();
}

bool CallbackSink::WaitForBlocks(std::size_t n, int timeoutMs) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return blocks.size() >= n; });
}

}  // namespace testing_support
