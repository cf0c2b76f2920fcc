// Runs the files of a batch on several threads and hands each result back
// on the calling thread in the order of the files, as soon as the file and
// every file before it are done.
#pragma once

#include <cstddef>
#include <functional>

#include "convert_file.h"

namespace converter {

struct OrderedBatchOptions {
    unsigned jobs = 1;       // files converted at the same time
    bool keepGoing = false;  // false: after a failure no further file starts
    // Runs on a worker thread that finds no further file to convert, as it ends.
    std::function<void()> workerLeft;
};

struct OrderedBatchCounts {
    std::size_t converted = 0;
    std::size_t failed = 0;      // Partial and Failed outcomes
    std::size_t notStarted = 0;  // left out after a failure
};

// convert(i) runs on a worker thread (at most jobs at once, in the order of
// i) and must not throw; report(i, outcome) runs on the calling thread in the
// order of i. After a failure without keepGoing, the files already running
// finish and are reported, the others never start. idle() runs on the
// calling thread about every idlePeriodMs while it waits.
OrderedBatchCounts RunOrderedBatch(std::size_t count, const OrderedBatchOptions& options,
                                   const std::function<FileOutcome(std::size_t)>& convert,
                                   const std::function<void(std::size_t, const FileOutcome&)>& report,
                                   const std::function<void()>& idle = {}, int idlePeriodMs = 100);

}  // namespace converter
