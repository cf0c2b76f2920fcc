// dmodinfo [--list] | dmodinfo MODULE...: what decoder modules say about
// themselves (name, version, file extensions). Without a module file it
// lists every module the programs see, in the folders they search, and the
// module files that cannot be used with the reason. Each module is loaded in
// a process of its own, so a module that crashes or hangs is reported, not
// fatal.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "module_catalog.h"
#include "module_learning.h"
#include "program_dir.h"

namespace {

constexpr const char* kUsage =
    "usage: dmodinfo [--list] | dmodinfo MODULE.dmod...\n"
    "Without a module file (or with --list): every decoder module the programs\n"
    "see, beside them, in DMOD_PATH and in the installed module folder, with\n"
    "name, version and extensions, and the files that are no usable module.\n";

// "*.wav;*.w64", and "*" for a module that recognises files by content.
std::string Patterns(const std::vector<std::string>& extensions, bool probesContent) {
    std::string text;
    for (const auto& extension : extensions) text += (text.empty() ? "*." : ";*.") + extension;
    if (probesContent) text += text.empty() ? "*" : ";*";
    return text;
}

void PrintModule(const std::string& path, const std::string& name, int version,
                 const std::vector<std::string>& extensions, bool probesContent) {
    std::printf("%s: %s %d.%02d (%s)\n", path.c_str(), name.c_str(), version / 100, version % 100,
                Patterns(extensions, probesContent).c_str());
}

int List() {
    const auto folders = player::ModuleSearchFolders(platform::ProgramDirectory());
    std::string looked;
    for (const auto& folder : folders) looked += (looked.empty() ? "" : ", ") + folder;
    std::printf("modules in %s\n", looked.empty() ? "(no folder)" : looked.c_str());
    const auto catalog = player::ModuleCatalog::Scan(folders);
    for (const auto& module : catalog.Modules()) PrintModule(module.path, module.name, module.version, module.extensions, module.probesContent);
    for (const auto& skipped : catalog.Skipped()) std::printf("skipped %s\n", skipped.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--list") continue;
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "dmodinfo: unknown option %s (dmodinfo --help)\n", arg.c_str());
            return 2;
        }
        files.push_back(arg);
    }
    if (files.empty()) return List();
    int failures = 0;
    for (const auto& file : files) {
        player::ModuleFileStamp stamp;
        if (!player::StampModuleFile(file, stamp)) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), "no such module file");
            ++failures;
            continue;
        }
        const player::LearnedModule module = player::LearnModule(file, stamp);
        if (!module.learned) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), module.failure.c_str());
            ++failures;
            continue;
        }
        PrintModule(file, module.name, module.version, module.extensions, module.probesContent);
    }
    return failures == 0 ? 0 : 1;
}
