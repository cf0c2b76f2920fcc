// A pointer slot for a module to write into, set at the very start or the
// very end of a page whose neighbours are unmapped: a write before or after
// the slot faults at once, and the fault ends the rule with the failure
// named here instead of a bare crash.
#pragma once

#include <cstddef>

namespace dmodcheck {

class GuardedSlot {
public:
    enum class Place { PageStart, PageEnd };
    // overrun: the failure a fault in a guard page reports.
    GuardedSlot(Place place, const char* overrun);
    ~GuardedSlot();
    GuardedSlot(const GuardedSlot&) = delete;
    GuardedSlot& operator=(const GuardedSlot&) = delete;

    bool valid() const { return slot_ != nullptr; }
    void** slot() const { return slot_; }

private:
    char* mapping_ = nullptr;
    void** slot_ = nullptr;
};

// How many of the first size bytes at address can be read (size when all).
std::size_t ReadableBytes(const void* address, std::size_t size);

}  // namespace dmodcheck
