// A window with no screen presence: a handle that identifies it and a message
// method that receives whatever is sent to it. A component keeps one to hand
// its handle to a module and to answer session messages.
#pragma once

#include <cstdint>
#include <functional>

#include "window_message.h"

namespace player {

using WindowMethod = std::function<void(TMessage&)>;

class HiddenWindow {
public:
    explicit HiddenWindow(WindowMethod method);
    ~HiddenWindow();
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;

    // Unique and non-null while the window lives.
    void* Handle() const { return handle_; }

    // Runs the message method on the calling thread and returns its result.
    // Send from the thread that owns the window.
    std::intptr_t Perform(std::uint32_t Msg, std::uintptr_t WParam = 0, std::intptr_t LParam = 0);

private:
    void* const handle_;
    WindowMethod method_;
};

// Delivers a message to the window with this handle; 0 when no such window
// lives (a stale or foreign handle is not followed).
std::intptr_t SendWindowMessage(void* handle, std::uint32_t Msg, std::uintptr_t WParam = 0,
                                std::intptr_t LParam = 0);

}  // namespace player
