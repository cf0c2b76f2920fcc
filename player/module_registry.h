// The module registry: what each module file a program has seen says about
// itself, kept in the user's cache folder so that a program need not load
// every module to choose one. Only a cache: an entry counts only while its
// file still has the same size, modification time and identity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player {

// What tells one version of a module file from another.
struct ModuleFileStamp {
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const ModuleFileStamp&) const = default;
};

// The stamp of path's file (links followed); false when it has none.
bool StampModuleFile(const std::string& path, ModuleFileStamp& stamp);

struct LearnedModule {
    std::string path;
    ModuleFileStamp stamp;
    bool learned = false;                 // false: failure says why it is no module
    std::string name;                     // DmGetName
    int version = 0;                      // DmGetVersion
    std::vector<std::string> extensions;  // lower case, without "*."
    std::string about;                    // DmGetAbout
    bool probesContent = false;           // a "*" among its patterns
    std::string failure;
};

// The registry file: DMOD_REGISTRY when set ("off": none, answered as ""),
// else dmod/modules.registry in $XDG_CACHE_HOME or ~/.cache.
std::string ModuleRegistryPath();

// The entries of a registry file; empty when it is missing, unreadable,
// foreign, truncated or otherwise not one this code wrote.
std::vector<LearnedModule> ReadModuleRegistry(const std::string& file);

// Writes the entries under a temporary name beside file and renames it into
// place, so that a reader sees the old file or the new one, never half of
// one. Creates the folder. False when it could not (the cache stays as it was).
bool WriteModuleRegistry(const std::string& file, const std::vector<LearnedModule>& entries);

}  // namespace player
