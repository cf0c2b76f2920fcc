// Finding decoder modules: the folders a host searches, what each module
// there claims, and which modules to try for a file.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace player {

// What a host does with the file it chooses modules for.
enum class ModuleUse {
    Playback,        // to the sound device or the caller
    FileConversion,  // into a WAV file, as fast as the module decodes
};

// Module files known to pace their file output (they sleep after each block
// written to a file, as hosts that rely on it expect): a conversion tries
// them after the other modules that claim the file.
inline constexpr std::array<std::string_view, 1> kPacedFileOutputModules = {"riffdec.dmod"};

// Folders a host searches for modules, in order: the program's own folder,
// extraFolders (a command-line option, say), each entry of DMOD_PATH
// (':'-separated), then the installed module folder when the build compiled
// one in (DMOD_INSTALLED_MODULE_DIR). Missing folders and repeats are left out.
std::vector<std::string> ModuleSearchFolders(const std::string& programDir,
                                             const std::vector<std::string>& extraFolders = {});

struct ModuleInfo {
    std::string path;                     // the .dmod file
    std::string name;                     // what DmGetName answers
    std::vector<std::string> extensions;  // from DmGetExts, lower case, without "*.": {"ogg"}
    int version = 0;                      // DmGetVersion
    std::string about;                    // DmGetAbout
    bool probesContent = false;           // "*" among its patterns
};

class ModuleCatalog {
public:
    // What each *.dmod of the folders says about itself: from the module
    // registry (module_registry.h) while the file is unchanged, else learned
    // in a child process (module_learning.h) and written back to the
    // registry. Only files found in these folders count, whatever the
    // registry holds. A file that does not load or is no module is skipped
    // and listed by Skipped() with the reason; Warnings() has those found
    // out by this scan, for the host to report once. A module file name found
    // in an earlier folder hides the same file name in later folders.
    static ModuleCatalog Scan(const std::vector<std::string>& folders);

    const std::vector<ModuleInfo>& Modules() const { return modules_; }
    const std::vector<std::string>& Skipped() const { return skipped_; }
    const std::vector<std::string>& Warnings() const { return warnings_; }

    // The modules that claim fileName's extension (case-insensitive), the
    // format's own module first: one that claims fewer extensions comes
    // before a general one that claims many, then by name. When none claims
    // it (or it has no extension), the modules that recognise files by their
    // content, by name; empty when there is none. For a FileConversion the modules that pace their file
    // output come after the others (and stay when they are the only ones).
    std::vector<ModuleInfo> CandidatesFor(const std::string& fileName, ModuleUse use = ModuleUse::Playback) const;

private:
    std::vector<ModuleInfo> modules_;
    std::vector<std::string> skipped_;
    std::vector<std::string> warnings_;
};

// The path of moduleFile ("vorbdec.dmod") in the first folder that has it, or "".
std::string FindModuleFile(const std::string& moduleFile, const std::vector<std::string>& folders);

// The extensions of a DmGetExts text ("*.mp3;*.MP2" -> {"mp3", "mp2"}).
std::vector<std::string> ParseExtensions(const std::string& pattern);
// Whether a DmGetExts text has the "*" entry of a module that recognises
// files by their content.
bool ProbesContent(const std::string& pattern);

}  // namespace player
