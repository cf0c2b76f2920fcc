// TVxPlayer's property writes: stored while no module is loaded, sent to a
// loaded module first and stored only when it accepts.
#include "module_result.h"
#include "vx_player.h"

namespace player {

template <typename T, typename Send>
void TVxPlayer::Forward(T& field, T value, Send send) {
    if (moduleHandle_ != nullptr && !IsTrue(send(value))) RaiseModuleError();
    field = std::move(value);
}

void TVxPlayer::SetInputMode(TVxaInputMode value) {
    Forward(inputMode_, value, [&](TVxaInputMode v) { return entryPoints_.DmSetInputMode(moduleHandle_, v); });
}

void TVxPlayer::SetInputName(std::string value) {
    Forward(inputName_, std::move(value),
            [&](const std::string& v) { return entryPoints_.DmSetInputName(moduleHandle_, v.c_str()); });
}

void TVxPlayer::SetOutputMode(TVxaOutputMode value) {
    Forward(outputMode_, value, [&](TVxaOutputMode v) { return entryPoints_.DmSetOutputMode(moduleHandle_, v); });
}

void TVxPlayer::SetOutputName(std::string value) {
    Forward(outputName_, std::move(value),
            [&](const std::string& v) { return entryPoints_.DmSetOutputName(moduleHandle_, v.c_str()); });
}

// The limits travel as a pair: a new start with the current end, and back.
void TVxPlayer::SetStartPos(std::int32_t value) {
    Forward(startPos_, value, [&](std::int32_t v) {
        return entryPoints_.DmSetLimits(moduleHandle_, static_cast<std::uint32_t>(v),
                                        static_cast<std::uint32_t>(endPos_));
    });
}

void TVxPlayer::SetEndPos(std::int32_t value) {
    Forward(endPos_, value, [&](std::int32_t v) {
        return entryPoints_.DmSetLimits(moduleHandle_, static_cast<std::uint32_t>(startPos_),
                                        static_cast<std::uint32_t>(v));
    });
}

void TVxPlayer::SetPriority(std::int32_t value) {
    Forward(priority_, value, [&](std::int32_t v) { return entryPoints_.DmSetPriority(moduleHandle_, v); });
}

void TVxPlayer::SetBuffersCount(std::int32_t value) {
    Forward(buffersCount_, value,
            [&](std::int32_t v) { return entryPoints_.DmSetBuffers(moduleHandle_, v, bufferSize_); });
}

void TVxPlayer::SetBufferSize(std::int32_t value) {
    Forward(bufferSize_, value,
            [&](std::int32_t v) { return entryPoints_.DmSetBuffers(moduleHandle_, buffersCount_, v); });
}

void TVxPlayer::SetOutputDevNum(std::int32_t value) {
    Forward(outputDevNum_, value, [&](std::int32_t v) { return entryPoints_.DmSetDevNum(moduleHandle_, v); });
}

void TVxPlayer::SetUseEqualizer(bool value) {
    if (moduleHandle_ == nullptr) {
        useEqualizer_ = value;
        return;
    }
    // A module without an equalizer is not asked; the flag then stays as it
    // was, which is true of that module.
    if (!HasEqualizer()) return;
    if (!IsTrue(entryPoints_.DmUseEQ(moduleHandle_, value ? 1 : 0))) RaiseModuleError();
    useEqualizer_ = value;
}

}  // namespace player
