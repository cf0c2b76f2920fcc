/*
 * Plays a scripted reader to the module and records what the module does to it. OpenReader builds
 * a Reader from the script held in the library's one Control, and StartStream runs a thread that
 * hands the script's steps to the callback. Test, module calls and delivery thread meet in the
 * Control, whose mutex guards the record and the gate count and whose condition variable announces
 * progress. The script has to be set before the reader is opened, because the reader works from
 * its own copy.
 */
#include "scripted_reader.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace scripted {

namespace {

class Reader final : public wma::WmaReader {
public:
    // Runs with the control's mutex already held by OpenReader, so it changes the record without
    // locking; taking the lock here would deadlock.
    Reader(Control& control, wma::ReaderCallback& callback) : control_(control), callback_(callback) {
        callback_.AddRef();
        script_ = control_.script;
        ++control_.record.liveReaders;
    }

    wma::HResult WMA_CALL QueryInterface(const void*, void**) override { return wma::kNoInterface; }
    std::uint32_t WMA_CALL AddRef() override { return ++references_; }
    std::uint32_t WMA_CALL Release() override {
        const std::uint32_t left = --references_;
        if (left == 0) {
            // The delivery thread has to be joined before the callback's reference goes, since it
            // may still be inside a call on it. The last release therefore can't come from the
            // delivery thread, which cannot join itself.
            Stop();
            callback_.Release();
            {
                std::lock_guard lock(control_.mutex);
                --control_.record.liveReaders;
            }
            delete this;
        }
        return left;
    }
    wma::HResult WMA_CALL Reserved() override { return wma::kNotImplemented; }
    wma::HResult WMA_CALL QueryAttributeCount(std::uint16_t* count) override {
        *count = static_cast<std::uint16_t>(script_.attributes.size());
        return script_.countResult;
    }
    wma::HResult WMA_CALL QueryAttribute(std::uint32_t index, wma::WideChar* name, std::uint16_t* nameCapacity,
                                         std::int32_t* type, std::uint8_t* value,
                                         std::uint16_t* valueCapacity) override {
        {
            std::lock_guard lock(control_.mutex);
            control_.record.capacities.emplace_back(*nameCapacity, *valueCapacity);
        }
        // Like a real reader, it writes back what it used (here: less than given).
        const Attribute& a = script_.attributes.at(index & 0xFFFF);
        *nameCapacity = 1;
        *valueCapacity = 1;
        // A scripted failure leaves both capacities at 1 and the name, type and value buffers
        // untouched.
        if (a.result != wma::kOk) return a.result;
        std::memcpy(name, a.name.c_str(), (a.name.size() + 1) * sizeof(char16_t));
        *nameCapacity = static_cast<std::uint16_t>(a.name.size() + 1);
        *type = a.type;
        std::memcpy(value, a.value.data(), a.value.size());
        *valueCapacity = static_cast<std::uint16_t>(a.value.size());
        return wma::kOk;
    }
    wma::HResult WMA_CALL QueryFormat(void* record, std::uint32_t size) override {
        if (script_.formatResult != wma::kOk) return script_.formatResult;
        std::memcpy(record, script_.format.data(), std::min<std::size_t>(size, 18));
        return wma::kOk;
    }
    wma::HResult WMA_CALL StartStream() override {
        int number = 0;
        {
            std::lock_guard lock(control_.mutex);
            // Counted before the script is asked, so a refused start uses up its number too.
            number = control_.record.starts++;
            control_.record.enteredSinceStart = 0;
        }
        if (script_.start && script_.start(number) != wma::kOk) return script_.start(number);
        // An earlier delivery that ran out or was stopped from inside is still joinable, and
        // assigning over a joinable thread terminates the process. The join also comes before
        // stop_ is cleared, or the old delivery could miss its stop and play on.
        if (thread_.joinable()) thread_.join();
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
        return wma::kOk;
    }
    wma::HResult WMA_CALL StopStream() override {
        // From inside a callback the stop can only be flagged, as joining would make the thread
        // wait for itself. From any other thread, StopStream returns only once the delivery has
        // ended.
        if (std::this_thread::get_id() == deliveryId_.load()) {
            stop_ = true;
            std::lock_guard lock(control_.mutex);
            ++control_.record.stopsInside;
            return wma::kOk;
        }
        Stop();
        std::lock_guard lock(control_.mutex);
        ++control_.record.stopsOutside;
        return wma::kOk;
    }
    wma::HResult WMA_CALL SeekStream(std::uint32_t ms) override {
        {
            std::lock_guard lock(control_.mutex);
            control_.record.seeks.push_back(ms);
        }
        return script_.seek ? script_.seek(ms) : wma::kOk;
    }

private:
    void Stop() {
        {
            std::lock_guard lock(control_.mutex);
            // Set under the mutex so that a delivery about to sleep at a gate cannot miss the
            // wake-up. The lock is dropped before the join because Run needs it to finish.
            stop_ = true;
        }
        control_.changed.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void Run() {
        deliveryId_.store(std::this_thread::get_id());
        std::vector<std::uint8_t> block;
        int late = script_.stepsAfterStop;
        while (next_ < script_.steps.size()) {
            // The allowance shrinks only once stop_ is set: with stepsAfterStop at 2, two more
            // steps are played and the third check breaks.
            if (stop_ && late-- <= 0) break;
            const Step step = script_.steps[next_++];
            if (step.kind == Step::Kind::Block) {
                // Filled with the step's number counted from 1, statuses and gates included, cut
                // to a byte: a block at index 2 holds 3s.
                block.assign(step.value, static_cast<std::uint8_t>(next_));
                {
                    std::lock_guard lock(control_.mutex);
                    ++control_.record.samplesEntered;
                    ++control_.record.enteredSinceStart;
                }
                control_.changed.notify_all();
                // Called without the mutex, since the callback may call StopStream, which locks
                // it. The entry was counted beforehand, so a test can see a block that the module
                // is still holding.
                const wma::HResult r = callback_.HandleSample(block.data(), step.value, 0);
                std::lock_guard lock(control_.mutex);
                control_.record.sampleResults.push_back(r);
                control_.changed.notify_all();
            } else if (step.kind == Step::Kind::Status) {
                callback_.HandleStatus(static_cast<std::int32_t>(step.value), step.result, nullptr);
            } else {
                std::unique_lock lock(control_.mutex);
                // Openings are counted, so one made before the delivery arrives is not lost. With
                // a stop and no opening, the delivery ends here even if late steps remain.
                control_.changed.wait(lock, [this] { return stop_ || control_.gatesOpen > 0; });
                if (control_.gatesOpen == 0) break;  // stopped at the gate
                --control_.gatesOpen;
            }
        }
        // A stop ends the gate ahead too, whether the delivery waited at it or had not reached it yet.
        if (next_ < script_.steps.size() && script_.steps[next_].kind == Step::Kind::Gate) ++next_;
        deliveryId_.store(std::thread::id());
    }

    Control& control_;
    wma::ReaderCallback& callback_;
    Script script_;
    std::atomic<std::uint32_t> references_{1};
    std::thread thread_;
    std::atomic<std::thread::id> deliveryId_{};
    std::atomic<bool> stop_{false};
    // Kept between starts and touched only by the delivery thread; the join in StartStream orders
    // one delivery after the other.
    std::size_t next_ = 0;
};

}  // namespace

void Control::OpenGate() {
    {
        std::lock_guard lock(mutex);
        ++gatesOpen;
    }
    changed.notify_all();
}

// The predicate runs with the mutex held, so it must not call Snapshot or OpenGate. On a timeout
// the result is the predicate's last answer.
bool Control::WaitFor(const std::function<bool(const Record&)>& pred, int timeoutMs) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(record); });
}

Record Control::Snapshot() {
    std::lock_guard lock(mutex);
    return record;
}

// Numbers are stored low byte first. The defaults give 2 * 2 = 4 bytes a frame and 44100 * 4 =
// 176400 bytes a second; the last two bytes stay zero.
std::array<std::uint8_t, 18> CdFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    std::array<std::uint8_t, 18> f{};
    const std::uint32_t align = channels * (bits / 8);
    const std::uint32_t perSecond = rate * align;
    const auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, 1, 2);
    put(2, channels, 2);
    put(4, rate, 4);
    put(8, perSecond, 4);
    put(12, align, 2);
    put(14, bits, 2);
    return f;
}

Attribute Number(const std::u16string& name, std::uint32_t value, std::int32_t type) {
    Attribute a;
    a.name = name;
    a.type = type;
    a.value = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
               static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return a;
}

// Two bytes a character, low byte first, then a two-byte terminator that counts in the size: "Hi"
// takes 6 bytes.
Attribute Text(const std::u16string& name, const std::u16string& text) {
    Attribute a;
    a.name = name;
    a.type = wma::kTypeText;
    for (char16_t c : text) {
        a.value.push_back(static_cast<std::uint8_t>(c));
        a.value.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    a.value.insert(a.value.end(), {0, 0});
    return a;
}

}  // namespace scripted

extern "C" WMA_EXPORT_ATTR scripted::Control* ScriptedReaderControl() {
    static scripted::Control control;
    return &control;
}

extern "C" WMA_EXPORT_ATTR wma::HResult WMA_CALL OpenReader(const wma::WideChar*, wma::ReaderCallback* callback,
                                                            wma::WmaReader** reader, std::uint32_t) {
    scripted::Control& control = *ScriptedReaderControl();
    std::lock_guard lock(control.mutex);
    // A refusal leaves *reader unwritten. Otherwise the new reader starts with one reference,
    // which belongs to the caller.
    if (control.script.openResult < 0) return control.script.openResult;
    *reader = new scripted::Reader(control, *callback);
    return wma::kOk;
}
