#include "batch_plan.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "output_name.h"

namespace converter {

namespace {

namespace fs = std::filesystem;

// One spelling for every name of a file, existing or not: "a/./x.wav",
// "a/x.wav" and a link to a's folder all give the same key.
std::string Key(const std::string& path) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? path : canonical.string();
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return Key(a) == Key(b) || (fs::exists(b, error) && fs::equivalent(a, b, error));
}

}  // namespace

std::vector<PlannedFile> PlanBatch(const std::vector<std::string>& inputs, const std::string& outputFolder) {
    std::vector<PlannedFile> plan;
    std::map<std::string, std::string> writers;  // output key -> the input that writes it
    for (const auto& input : inputs) {
        PlannedFile file{input, OutputNameFor(input, outputFolder), {}};
        const std::string key = Key(file.output);
        if (SameFile(input, file.output)) {
            file.refusal = "the output " + file.output + " would overwrite the input";
        } else if (const auto earlier = writers.find(key); earlier != writers.end()) {
            file.refusal = "the output " + file.output + " is also the output of " + earlier->second;
        } else {
            writers.emplace(key, input);
        }
        plan.push_back(std::move(file));
    }
    return plan;
}

}  // namespace converter
