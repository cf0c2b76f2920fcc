/*
 * Sends the start notice once both callbacks are known, passes blocks through the driver, and ends
 * with the end notice.
 */
#include "callback_output.h"

#include "host_callbacks.h"

namespace outdrv {

CallbackOutput::CallbackOutput(OutputDriver& driver) : OutputBackend(driver) {
    const auto& s = settings();
    if (s.DataCallback == nullptr || s.ActionCallback == nullptr) Fail("callback output without both callbacks");
    // Copied so that the end notice reaches the same callback and context as the start notice.
    action_ = s.ActionCallback;
    context_ = s.OutUserData;
    if (!CallActionCallback(action_, true, context_)) Fail("the host refused the output start");
}

void CallbackOutput::Write(const std::uint8_t* block, std::uint32_t size) {
    if (!driver().CallOutCB(block, size)) Fail("the host refused a block");
}

void CallbackOutput::Close() noexcept { CallActionCallback(action_, false, context_); }

}  // namespace outdrv
