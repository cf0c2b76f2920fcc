/*
 * Builds the list of usable decoder modules and picks candidates from it for a file name.
 * ModuleSearchFolders fixes the folder order, Scan walks those folders and joins registry entries
 * with freshly learned ones, and CandidatesFor then works on the resulting catalog without
 * touching the modules again. Folder order matters throughout, because the first file of a given
 * name wins. The pattern helpers are shared with the code that questions a module, so both sides
 * read extension texts alike.
 */
#include "module_catalog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "module_learning.h"
#include "module_registry.h"
#include "paths.h"

namespace player {

namespace {

constexpr const char* kModuleSuffix = ".dmod";

std::string Lower(std::string text) {
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF, which a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void AddFolder(std::vector<std::string>& folders, std::set<std::string>& seen, const std::string& folder) {
    if (!platform::IsDirectory(folder.c_str())) return;
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(folder, error);
    // Repeats are recognised by canonical path, but the folder is kept as it was spelled first:
    // after "/opt/mods", "/opt/./mods" adds nothing. If no canonical form can be had, the spelling
    // itself is the key.
    const std::string key = error ? folder : canonical.string();
    if (seen.insert(key).second) folders.push_back(folder);
}

std::vector<std::string> ModuleFilesIn(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == kModuleSuffix) files.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting makes repeated scans list modules in the same order.
    // A folder that cannot be opened gives an empty list.
    std::sort(files.begin(), files.end());
    return files;
}

// The ';'-separated entries of a DmGetExts text, without blanks around them.
std::vector<std::string> PatternEntries(const std::string& pattern) {
    std::vector<std::string> entries;
    std::istringstream parts(pattern);
    for (std::string part; std::getline(parts, part, ';');) {
        part.erase(0, part.find_first_not_of(" \t"));
        // For an entry of blanks the erase above has removed everything, and npos + 1 wraps to 0
        // here, so an empty entry is left. " *.ogg ; *" gives "*.ogg" and "*".
        part.erase(part.find_last_not_of(" \t") + 1);
        entries.push_back(part);
    }
    return entries;
}

std::string ExtensionOf(const std::string& fileName) {
    const auto name = std::filesystem::path(fileName).filename().string();
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".ogg" gives "", while "a.tar.GZ" gives
    // "gz".
    return dot == std::string::npos || dot == 0 ? std::string() : Lower(name.substr(dot + 1));
}

}  // namespace

std::vector<std::string> ModuleSearchFolders(const std::string& programDir,
                                             const std::vector<std::string>& extraFolders) {
    std::vector<std::string> folders;
    std::set<std::string> seen;
    AddFolder(folders, seen, programDir);
    for (const auto& folder : extraFolders) AddFolder(folders, seen, folder);
    if (const char* path = std::getenv("DMOD_PATH")) {
        std::istringstream entries(path);
        for (std::string folder; std::getline(entries, folder, ':');) AddFolder(folders, seen, folder);
    }
#ifdef DMOD_INSTALLED_MODULE_DIR
    AddFolder(folders, seen, DMOD_INSTALLED_MODULE_DIR);
#endif
    return folders;
}

std::vector<std::string> ParseExtensions(const std::string& pattern) {
    std::vector<std::string> extensions;
    for (auto part : PatternEntries(pattern)) {
        if (part.rfind("*.", 0) == 0) part.erase(0, 2);
        // "*.*" has become "*" by now and is dropped like "*" itself; ProbesContent reports those.
        // "*.OGG;mp2;*.*" gives "ogg" and "mp2".
        if (!part.empty() && part != "*") extensions.push_back(Lower(part));
    }
    return extensions;
}

bool ProbesContent(const std::string& pattern) {
    const auto entries = PatternEntries(pattern);
    return std::any_of(entries.begin(), entries.end(), [](const std::string& entry) { return entry == "*" || entry == "*.*"; });
}

ModuleCatalog ModuleCatalog::Scan(const std::vector<std::string>& folders) {
    const std::string registryFile = ModuleRegistryPath();
    std::map<std::string, LearnedModule> known;
    if (!registryFile.empty()) {
        // The map is keyed by full path; should the registry repeat a path, emplace keeps the
        // first entry.
        for (auto& entry : ReadModuleRegistry(registryFile)) known.emplace(entry.path, std::move(entry));
    }
    bool changed = false;
    ModuleCatalog catalog;
    std::set<std::string> seenFiles;
    for (const auto& folder : folders) {
        for (const auto& file : ModuleFilesIn(folder)) {
            // The name is taken before the file is examined, so a module that fails to load still
            // hides its namesake in a later folder.
            if (!seenFiles.insert(file).second) continue;
            const std::string path = platform::JoinPath(folder, file);
            ModuleFileStamp stamp;
            if (!StampModuleFile(path, stamp)) continue;
            auto entry = known.find(path);
            // A known failure with an unchanged stamp is reused too: the file goes to Skipped()
            // without being loaded again and without a new warning.
            if (entry == known.end() || !(entry->second.stamp == stamp)) {
                LearnedModule learned = LearnModule(path, stamp);
                if (!learned.learned) catalog.warnings_.push_back(path + ": " + learned.failure);
                entry = known.insert_or_assign(path, std::move(learned)).first;
                changed = true;
            }
            const LearnedModule& module = entry->second;
            if (module.learned) {
                catalog.modules_.push_back(
                    {path, module.name, module.extensions, module.version, module.about, module.probesContent});
            } else {
                catalog.skipped_.push_back(path + ": " + module.failure);
            }
        }
    }
    // Entries of other programs' folders stay while their files do.
    std::vector<LearnedModule> entries;
    // Entries are moved out of known here, which is possible because the catalog above holds
    // copies. Stamping again drops files that vanished or changed since they were learned; a
    // changed one is learned anew by the next scan that finds it.
    for (auto& [path, entry] : known) {
        ModuleFileStamp stamp;
        if (StampModuleFile(path, stamp) && stamp == entry.stamp) {
            entries.push_back(std::move(entry));
        } else {
            changed = true;
        }
    }
    // The result is not examined: the catalog is complete without the registry, and a failed write
    // costs another round of learning later.
    if (changed && !registryFile.empty()) WriteModuleRegistry(registryFile, entries);
    return catalog;
}

std::vector<ModuleInfo> ModuleCatalog::CandidatesFor(const std::string& fileName, ModuleUse use) const {
    const std::string extension = ExtensionOf(fileName);
    std::vector<ModuleInfo> candidates;
    for (const auto& module : modules_) {
        const auto& exts = module.extensions;
        if (!extension.empty() && std::find(exts.begin(), exts.end(), extension) != exts.end()) {
            candidates.push_back(module);
        }
    }
    // A module claiming just "ogg" comes before one claiming "ogg", "mp3" and "wav", since 1 < 3.
    std::stable_sort(candidates.begin(), candidates.end(), [](const ModuleInfo& a, const ModuleInfo& b) {
        if (a.extensions.size() != b.extensions.size()) return a.extensions.size() < b.extensions.size();
        return a.name < b.name;
    });
    if (candidates.empty()) {
        // Content probing is a fallback: a single module claiming the extension is enough to keep
        // the probing ones out of the list.
        std::copy_if(modules_.begin(), modules_.end(), std::back_inserter(candidates),
                     [](const ModuleInfo& module) { return module.probesContent; });
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const ModuleInfo& a, const ModuleInfo& b) { return a.name < b.name; });
    }
    if (use == ModuleUse::FileConversion) {
        // The partition has to be stable, or the order by specificity and name set up above would
        // be lost within the two groups.
        std::stable_partition(candidates.begin(), candidates.end(), [](const ModuleInfo& module) {
            const std::string file = std::filesystem::path(module.path).filename().string();
            return std::find(kPacedFileOutputModules.begin(), kPacedFileOutputModules.end(), file) ==
                   kPacedFileOutputModules.end();
        });
    }
    return candidates;
}

std::string FindModuleFile(const std::string& moduleFile, const std::vector<std::string>& folders) {
    for (const auto& folder : folders) {
        const std::string path = platform::JoinPath(folder, moduleFile);
        if (platform::IsExistingFile(path.c_str())) return path;
    }
    return {};
}

}  // namespace player
