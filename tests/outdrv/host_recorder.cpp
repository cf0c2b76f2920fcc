/*
 * Turns each callback into a stored event and gives the answer the test chose. The static
 * callbacks find their recorder through the context pointer, fill in an event and hand it to
 * Record. Additions and reads share one mutex, so a test can look while another thread plays.
 */
#include "host_recorder.h"

#include <stdexcept>

namespace outdrv_test {

// The event is stored before the answer is given, so a refused or throwing call is recorded too.
DmBool HostRecorder::Record(HostEvent event, Answer answer) {
    event.thread = std::this_thread::get_id();
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    if (answer == Answer::Throw) throw std::runtime_error("host callback failed");
    return answer == Answer::True ? 1 : 0;
}

DmBool DM_CALL HostRecorder::OnData(void* block, int32_t bits, int32_t channels, int32_t rate, int32_t size,
                                    void* context) {
    auto* self = static_cast<HostRecorder*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    HostEvent event{};
    event.kind = HostEvent::Data;
    event.bits = bits;
    event.channels = channels;
    event.rate = rate;
    event.size = size;
    // Copied, so the record doesn't depend on the caller's buffer after the call.
    event.bytes.assign(bytes, bytes + size);
    return self->Record(std::move(event), self->data);
}

DmBool DM_CALL HostRecorder::OnAction(DmBoolArg init, void* context) {
    auto* self = static_cast<HostRecorder*>(context);
    // Only the low byte of init counts: 1 means start, while 0x100 would read as end.
    const bool starts = (init & 0xFF) != 0;
    HostEvent event{};
    event.kind = starts ? HostEvent::Start : HostEvent::End;
    return self->Record(std::move(event), starts ? self->start : self->end);
}

std::vector<HostEvent> HostRecorder::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<HostEvent::Kind> HostRecorder::Kinds() const {
    std::vector<HostEvent::Kind> kinds;
    for (const auto& e : Events()) kinds.push_back(e.kind);
    return kinds;
}

std::vector<std::uint8_t> HostRecorder::DataBytes() const {
    std::vector<std::uint8_t> all;
    for (const auto& e : Events())
        if (e.kind == HostEvent::Data) all.insert(all.end(), e.bytes.begin(), e.bytes.end());
    return all;
}

}  // namespace outdrv_test
