/*
 * Turns the caller's C callbacks into checked reads, seeks and size queries. The constructor runs
 * the open and then the size callback; after that, each callback is passed the StreamData that the
 * open callback wrote. The settings are held by reference, so they must outlive this object.
 */
#include "caller_input.h"

#include <algorithm>
#include <limits>

#include "module_error.h"

namespace dmkit {

namespace {
constexpr std::int64_t kMaxOffset = std::numeric_limits<std::int32_t>::max();
}  // namespace

CallerInput::CallerInput(StreamSettings& s, Seeking seeking) : s_(s) {
    if (s.OpenCallback == nullptr || s.GetSizeCallback == nullptr || s.ReadCallback == nullptr ||
        (seeking == Seeking::Required && s.SeekCallback == nullptr)) {
        open_ = false;
        throw ModuleError(errNoCallback, "input callback missing");
    }
    DmBool canSetPos = s.CanSetPos ? 1 : 0;
    if (s.OpenCallback(s.InUserData, &s.StreamData, &canSetPos) == 0) {
        open_ = false;
        throw ModuleError(errInput, "input open callback refused");
    }
    s.CanSetPos = canSetPos != 0;
    // A stream read front to back (a pipe) may not know its size: it answers
    // -1, which only a module that can do without seeking accepts.
    std::int32_t size = 0;
    if (s.GetSizeCallback(s.InUserData, s.StreamData, &size) == 0 || (size < 0 && seeking == Seeking::Required)) {
        // A destructor does not run for an object whose constructor throws, so the stream just
        // opened has to be closed here.
        Close();
        throw ModuleError(errInput, "input size callback refused");
    }
}

std::int64_t CallerInput::Read(void* buffer, std::uint64_t n) {
    // A request for 3000000000 bytes asks for 2147483647; the decoder sees a shorter count and can
    // read on.
    const auto want = static_cast<std::int32_t>(std::min<std::uint64_t>(n, kMaxOffset));
    std::int32_t got = 0;
    if (s_.ReadCallback(s_.InUserData, s_.StreamData, buffer, want, &got) == 0) return -1;
    return got < 0 || got > want ? -1 : got;
}

bool CallerInput::SeekTo(std::int64_t offset) {
    if (!hasSeek() || offset < 0 || offset > kMaxOffset) return false;
    auto target = static_cast<std::int32_t>(offset);
    // The last argument picks the direction: 0 moves to target, 1 in Tell asks for the offset.
    return s_.SeekCallback(s_.InUserData, s_.StreamData, &target, 0) != 0;
}

CallerInput::Offset CallerInput::Tell() {
    std::int32_t at = 0;
    if (!hasSeek()) return {-1, false};
    const bool answered = s_.SeekCallback(s_.InUserData, s_.StreamData, &at, 1) != 0;
    return {at, answered};
}

std::optional<std::int64_t> CallerInput::Size() {
    std::int32_t size = 0;
    if (s_.GetSizeCallback(s_.InUserData, s_.StreamData, &size) == 0 || size < 0) return std::nullopt;
    return size;
}

void CallerInput::Close() {
    if (!open_) return;
    // Cleared first, so that an explicit Close followed by the destructor calls back once.
    open_ = false;
    if (s_.CloseCallback != nullptr) s_.CloseCallback(s_.InUserData, s_.StreamData);
}

}  // namespace dmkit
