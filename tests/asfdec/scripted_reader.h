// A reader library for tests, with the interface of libwmareader: its
// attributes, format and answers come from a script the test writes before
// DmOpen, and each delivery plays the script's steps (blocks, statuses, a
// gate the test opens, or a stop ends) from where the last one stopped. What the module did
// to it is recorded. The module built with it is asfdec_scripted.dmod.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "wma_reader.h"

namespace scripted {

struct Attribute {
    std::u16string name;
    std::int32_t type = wma::kTypeNumber;
    std::vector<std::uint8_t> value;
    wma::HResult result = wma::kOk;  // answered instead of the value when not kOk
};

struct Step {
    enum class Kind { Block, Status, Gate };
    Kind kind;
    std::uint32_t value = 0;  // bytes of a block; a status code
    wma::HResult result = wma::kOk;  // handed with a status
};

struct Script {
    wma::HResult openResult = wma::kOk;
    wma::HResult countResult = wma::kOk;
    std::vector<Attribute> attributes;
    wma::HResult formatResult = wma::kOk;
    std::array<std::uint8_t, 18> format{};  // see CdFormat
    std::function<wma::HResult(std::uint32_t ms)> seek;  // kOk when empty
    std::function<wma::HResult(int start)> start;  // by number, from 0; kOk when empty
    std::vector<Step> steps;
    // A reader whose stop reaches its thread late: after StopStream it plays
    // this many more steps before it notices.
    int stepsAfterStop = 0;
};

struct Record {
    int samplesEntered = 0;                   // HandleSample calls begun
    int enteredSinceStart = 0;                // of them since the last StartStream
    std::vector<wma::HResult> sampleResults;  // HandleSample's answers, in order
    std::vector<std::uint32_t> seeks;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> capacities;  // name, value, as each query came
    int starts = 0;  // StartStream calls
    int stopsInside = 0;   // StopStream from inside a callback
    int stopsOutside = 0;
    int liveReaders = 0;
};

class Control {
public:
    // Everything below is guarded by mutex.
    std::mutex mutex;
    std::condition_variable changed;
    Script script;  // taken by the next OpenReader
    Record record;
    int gatesOpen = 0;

    void OpenGate();
    // Waits until pred() holds under the lock (or the time ran out).
    bool WaitFor(const std::function<bool(const Record&)>& pred, int timeoutMs = 5000);
    Record Snapshot();
};

// 44.1 kHz, stereo, 16 bits.
std::array<std::uint8_t, 18> CdFormat(std::uint16_t channels = 2, std::uint32_t rate = 44100, std::uint16_t bits = 16);
Attribute Number(const std::u16string& name, std::uint32_t value, std::int32_t type = wma::kTypeNumber);
Attribute Text(const std::u16string& name, const std::u16string& text);

}  // namespace scripted

extern "C" WMA_EXPORT_ATTR scripted::Control* ScriptedReaderControl();
