// The calls of the unzip library's entry for the game directories.
#pragma once

#include <cstdint>
#include <string>

#include "unzip_record.h"

namespace osmsetup {

// Fills one record and list and calls exec once per game whose directory is
// given and is a directory: first game, then second game, on the same record.
void ExtractGameScripts(UnzDllExecFn exec, uint32_t passThrough, const std::string& archivePath,
                        const char* firstGameDir, const char* secondGameDir);

}  // namespace osmsetup
