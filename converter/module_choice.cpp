/*
 * Scans the module folders once at construction and answers later questions from that catalog:
 * which module paths to try for a file and, when there are none, a text built from the file's
 * extension, the folders and the skipped modules.
 */
#include "module_choice.h"

#include <filesystem>

namespace converter {

// The scan reads folders_, which is ready by then because it is declared before catalog_.
ModuleChoice::ModuleChoice(const std::string& programDir)
    : folders_(player::ModuleSearchFolders(programDir)), catalog_(player::ModuleCatalog::Scan(folders_)) {}

std::vector<std::string> ModuleChoice::For(const std::string& file) const {
    std::vector<std::string> paths;
    for (const auto& module : catalog_.CandidatesFor(file, player::ModuleUse::FileConversion)) paths.push_back(module.path);
    return paths;
}

std::string ModuleChoice::NoneCause(const std::string& file) const {
    return NoModuleCause(file, folders_, catalog_.Skipped());
}

std::string NoModuleCause(const std::string& file, const std::vector<std::string>& folders,
                          const std::vector<std::string>& skipped) {
    const std::string extension = std::filesystem::path(file).extension().string();
    // extension() keeps its period, so "song." yields "." with size 1 and counts as having no
    // extension, just as "song" does with size 0.
    std::string cause = extension.size() > 1 ? "no decoder module reads " + extension + " files"
                                             : "no decoder module reads files without an extension";
    std::string looked;
    for (const auto& folder : folders) looked += (looked.empty() ? "" : ", ") + folder;
    cause += " (looked in " + looked + ")";
    for (const auto& reason : skipped) cause += "; skipped " + reason;
    return cause;
}

}  // namespace converter
