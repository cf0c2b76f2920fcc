// The workers of a batch (-j N) shared by its files and their segments: each
// thread of the batch holds one while it has files to convert, and a long
// file may take the idle ones to decode segments of itself at the same time.
#pragma once

#include <atomic>

namespace converter {

class SpareWorkers {
public:
    // busy: the workers held from the start (the batch's threads).
    SpareWorkers(unsigned total, unsigned busy) : total_(total), busy_(busy) {}

    // Takes up to most idle workers; answers how many it took.
    unsigned Take(unsigned most);
    void Give(unsigned count) { busy_ -= count; }

private:
    const unsigned total_;
    std::atomic<unsigned> busy_{0};
};

// The processors this program may run on.
unsigned UsableProcessors();

}  // namespace converter
