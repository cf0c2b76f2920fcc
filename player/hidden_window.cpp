#include "hidden_window.h"

#include <mutex>
#include <unordered_map>

namespace player {

namespace {

// Live windows, so that a handle is only followed while its window exists.
struct WindowRegistry {
    std::mutex lock;
    std::unordered_map<void*, HiddenWindow*> windows;
};

WindowRegistry& Registry() {
    static WindowRegistry registry;
    return registry;
}

}  // namespace

HiddenWindow::HiddenWindow(WindowMethod method) : handle_(this), method_(std::move(method)) {
    auto& r = Registry();
    std::lock_guard guard(r.lock);
    r.windows.emplace(handle_, this);
}

HiddenWindow::~HiddenWindow() {
    auto& r = Registry();
    std::lock_guard guard(r.lock);
    r.windows.erase(handle_);
}

std::intptr_t HiddenWindow::Perform(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam) {
    TMessage message{Msg, WParam, LParam, 0};
    if (method_) method_(message);
    return message.Result;
}

std::intptr_t SendWindowMessage(void* handle, std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam) {
    auto& r = Registry();
    HiddenWindow* window = nullptr;
    {
        std::lock_guard guard(r.lock);
        auto found = r.windows.find(handle);
        if (found != r.windows.end()) window = found->second;
    }
    // The message method may itself send messages: run it outside the lock.
    return window != nullptr ? window->Perform(Msg, WParam, LParam) : 0;
}

}  // namespace player
