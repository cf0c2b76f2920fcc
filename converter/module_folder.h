// Where the converters find their decoder module.
#pragma once

#include <string>

namespace converter {

// The folder (with its trailing "/") that holds moduleFile: the program's own
// folder first, then the other module folders (DMOD_PATH, the installed module
// folder). programDir when none has it, so that loading fails as it always did.
std::string ModuleFolderFor(const std::string& moduleFile, const std::string& programDir);

}  // namespace converter
