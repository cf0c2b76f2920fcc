// A host's output callbacks that record what the driver hands them (notices,
// blocks with their format, the calling thread) and answer as told.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "dmod.h"

namespace outdrv_test {

enum class Answer { True, False, Throw };

struct HostEvent {
    enum Kind { Start, End, Data } kind;
    std::int32_t bits = 0, channels = 0, rate = 0, size = 0;
    std::vector<std::uint8_t> bytes;
    std::thread::id thread;
};

struct HostRecorder {
    Answer start = Answer::True;
    Answer end = Answer::True;
    Answer data = Answer::True;

    static DmBool DM_CALL OnData(void* block, int32_t bits, int32_t channels, int32_t rate, int32_t size,
                                 void* context);
    static DmBool DM_CALL OnAction(DmBoolArg init, void* context);

    std::vector<HostEvent> Events() const;
    std::vector<HostEvent::Kind> Kinds() const;
    std::vector<std::uint8_t> DataBytes() const;  // every block, in order

private:
    DmBool Record(HostEvent event, Answer answer);

    mutable std::mutex mutex_;
    std::vector<HostEvent> events_;
};

}  // namespace outdrv_test
