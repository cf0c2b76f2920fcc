// The installer's one export: checks the source directory, loads the unzip
// library from it and has it extract each game's scripts.
#include <new>
#include <string>

#include "dynlib.h"
#include "last_error.h"
#include "load_error.h"
#include "osmsetup.h"
#include "paths.h"
#include "script_extraction.h"
#include "win_error.h"

namespace {

constexpr const char* kArchiveName = "ThiefScripts.zip";
constexpr const char* kUnzipLibraryName = "UnzDll.dll";
constexpr const char* kUnzipEntryName = "UnzDllExec";

uint32_t Install(uint32_t passThrough, const char* sourceDir, const char* firstGameDir, const char* secondGameDir) {
    if (sourceDir == nullptr || !platform::IsDirectory(sourceDir)) return platform::kErrorFileNotFound;
    const std::string archivePath = platform::JoinPath(sourceDir, kArchiveName);
    const std::string libraryPath = platform::JoinPath(sourceDir, kUnzipLibraryName);
    if (!platform::IsExistingFile(libraryPath.c_str()) || !platform::IsExistingFile(archivePath.c_str())) {
        return platform::kErrorFileNotFound;
    }

    // From here the result is the last error: start clean, so that a code
    // left by the caller's earlier work does not pass as this call's failure.
    platform::SetLastError(platform::kErrorSuccess);
    platform::DynamicLibrary library;
    if (!library.Load(libraryPath)) {
        platform::SetLastError(platform::LoadFailureError(libraryPath));
        return platform::GetLastError();
    }
    const auto exec = reinterpret_cast<UnzDllExecFn>(library.Symbol(kUnzipEntryName));
    if (exec == nullptr) {
        platform::SetLastError(platform::kErrorProcNotFound);
    } else {
        osmsetup::ExtractGameScripts(exec, passThrough, archivePath, firstGameDir, secondGameDir);
    }
    const uint32_t result = platform::GetLastError();
    library.Release();
    return result;
}

}  // namespace

extern "C" uint32_t DM_CALL ScrInstall(uint32_t PassThrough, const char* SourceDir, const char* Thief1Dir,
                                       const char* Thief2Dir) {
    try {
        return Install(PassThrough, SourceDir, Thief1Dir, Thief2Dir);
    } catch (const std::bad_alloc&) {
        return platform::kErrorNotEnoughMemory;
    }
}
