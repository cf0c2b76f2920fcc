// The files of a batch with the WAV file each one writes, checked before
// anything is converted: an output that would overwrite an input of the
// batch (its own or another's), or one that an earlier file of the batch
// writes too (x.ogg and x.oga), is refused.
#pragma once

#include <string>
#include <vector>

namespace converter {

struct PlannedFile {
    std::string input;
    std::string output;
    std::string refusal;  // why this file is not converted; empty when it is
};

// outputFolder empty: each WAV goes beside its input.
std::vector<PlannedFile> PlanBatch(const std::vector<std::string>& inputs, const std::string& outputFolder = {});

// Why writing output would overwrite input, whatever the spelling or link
// that names them; empty when it would not.
std::string OverwriteRefusal(const std::string& input, const std::string& output);

}  // namespace converter
