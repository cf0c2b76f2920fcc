/*
 * Looks for the module file along the search folders and answers the folder part of its path, or
 * programDir unchanged when the search comes back empty.
 */
#include "module_folder.h"

#include <filesystem>

#include "module_catalog.h"

namespace converter {

std::string ModuleFolderFor(const std::string& moduleFile, const std::string& programDir) {
    const std::string path = player::FindModuleFile(moduleFile, player::ModuleSearchFolders(programDir));
    if (path.empty()) return programDir;
    return std::filesystem::path(path).parent_path().string() + "/";
}

}  // namespace converter
