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

// Also true for two hard links to one file.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return Key(a) == Key(b) || (fs::exists(a, error) && fs::exists(b, error) && fs::equivalent(a, b, error));
}

std::string OverwriteText(const std::string& output, const std::string& input = {}) {
    return "the output " + output + " would overwrite the input" + (input.empty() ? "" : " " + input);
}

}  // namespace

std::string OverwriteRefusal(const std::string& input, const std::string& output) {
    return SameFile(input, output) ? OverwriteText(output) : std::string();
}

std::vector<PlannedFile> PlanBatch(const std::vector<std::string>& inputs, const std::string& outputFolder) {
    std::vector<PlannedFile> plan;
    std::map<std::string, std::string> writers;  // output key -> the input that writes it
    for (const auto& input : inputs) {
        PlannedFile file{input, OutputNameFor(input, outputFolder), {}};
        const std::string key = Key(file.output);
        file.refusal = OverwriteRefusal(input, file.output);
        // An input of the batch is never an output, whether or not its own
        // conversion goes ahead (-k).
        for (const auto& other : inputs) {
            if (file.refusal.empty() && SameFile(other, file.output)) file.refusal = OverwriteText(file.output, other);
        }
        if (file.refusal.empty()) {
            const auto [earlier, first] = writers.emplace(key, input);
            if (!first) file.refusal = "the output " + file.output + " is also the output of " + earlier->second;
        }
        plan.push_back(std::move(file));
    }
    return plan;
}

}  // namespace converter
