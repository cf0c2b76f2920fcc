/*
 * Refuses the whole batch if a single planned file is refused, then passes the files in plan order
 * through one player and one worker pool.
 */
#include "convert_batch.h"

#include "batch_plan.h"
#include "spare_workers.h"
#include "vx_player.h"

namespace converter {

void ConvertFiles(const std::vector<std::string>& files, const std::string& moduleDir, const BatchHooks& hooks) {
    const std::vector<PlannedFile> plan = PlanBatch(files);
    for (const auto& file : plan) {
        if (!file.refusal.empty()) throw BatchError("Cannot convert " + file.input + ": " + file.refusal);
    }
    player::TVxPlayer player(nullptr);
    const std::vector<std::string> modules{moduleDir + kVorbisModuleFile};
    player.SetPathToDLL(modules.front());
    PrepareFileConversion(player);
    // One file at a time: a long one is converted in segments on the other processors.
    SpareWorkers workers(UsableProcessors(), 1);
    // Copies only the ConversionHooks part of hooks, so the caller's object keeps its own workers
    // pointer.
    ConversionHooks fileHooks = hooks;
    fileHooks.workers = &workers;
    for (const auto& file : plan) {
        const FileOutcome outcome = ConvertFile(player, modules, file.input, file.output, fileHooks);
        // The rethrow leaves the loop: later files are not started, and converted is not called
        // for this one.
        if (!outcome.Converted()) std::rethrow_exception(outcome.error);
        if (hooks.converted) hooks.converted(file.input, file.output);
    }
}

}  // namespace converter
