// Which decoder modules dmconvert tries for a file: those of the module
// search folders (the program's own folder first) that claim the file's
// extension, the format's own module before general ones, and a module that
// paces its file output after the others (module_catalog.h).
#pragma once

#include <string>
#include <vector>

#include "module_catalog.h"

namespace converter {

class ModuleChoice {
public:
    // Looks at every module of the search folders once.
    explicit ModuleChoice(const std::string& programDir);

    // Module files in the order to try them; empty when none claims the file.
    std::vector<std::string> For(const std::string& file) const;
    // Why no module is tried for the file.
    std::string NoneCause(const std::string& file) const;
    // "file: why" for each module file found unusable by this look (once:
    // the registry remembers it).
    const std::vector<std::string>& Warnings() const { return catalog_.Warnings(); }

private:
    std::vector<std::string> folders_;
    player::ModuleCatalog catalog_;
};

// Why no module is tried for file, naming the folders looked in and the
// module files skipped there.
std::string NoModuleCause(const std::string& file, const std::vector<std::string>& folders,
                          const std::vector<std::string>& skipped);

}  // namespace converter
