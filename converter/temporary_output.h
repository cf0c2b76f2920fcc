// The WAV file of one conversion is written under a temporary name in the
// output's folder and renamed over the output only when the conversion
// succeeded: an interrupted or failed conversion never leaves a broken file
// under the final name, and an older file of that name stays until then.
//
// The temporary file sits alone in a private folder (".NAME.XXXXXX/NAME").
// A module opens its output by name, on its own thread, at a moment the
// program does not control; once that folder is gone, such an open fails
// instead of creating the file anew after it was removed.
//
// Every temporary file lives in one process-wide list, so that a signal
// that ends the program can remove them all (RemoveAllTemporaryOutputs).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace converter {

// The output folder refused the file; what() holds the system's reason.
class OutputFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TemporaryOutput {
public:
    // Creates an empty file in a fresh folder (".NAME.XXXXXX") beside
    // finalName. Throws OutputFileError when the output's folder refuses it.
    explicit TemporaryOutput(std::string finalName);
    // Removes the file unless it was committed.
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    const std::string& path() const { return path_; }
    const std::string& finalName() const { return finalName_; }

    // Renames the file over the final name. Throws OutputFileError (the
    // temporary file is then removed).
    void Commit();
    // Removes the file and its folder now.
    void Discard() noexcept;

    // Why the file cannot grow, in the system's words: a write at its end is
    // tried, so a full disk or a size limit shows. Empty when the write works.
    std::string WriteProblem() const;

private:
    std::string finalName_;
    std::string folder_;
    std::string path_;
    bool live_ = false;
};

// Removes every temporary file and folder still listed; none can be
// committed after that, nor created again by name. Safe from any thread;
// meant for the moment a signal ends the program.
void RemoveAllTemporaryOutputs() noexcept;

// The final names of the outputs committed so far, in the order they were.
std::vector<std::string> CommittedOutputs();

}  // namespace converter
