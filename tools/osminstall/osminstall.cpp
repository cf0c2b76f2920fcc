// osminstall SOURCE_DIR [FIRST_GAME_DIR] [SECOND_GAME_DIR]: installs the game
// scripts through osmsetup.so (beside this program) and reports the result
// and which files were installed where. An empty argument is a null
// directory. A folder named but missing is refused before anything is
// installed: the installer itself skips it without a word.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dynlib.h"
#include "entry_name.h"
#include "game_scripts.h"
#include "osmsetup.h"
#include "paths.h"
#include "win_error.h"

namespace {

constexpr const char* kInstallerName = "osmsetup.so";

// Null stands for both an absent and an empty argument, so `osminstall src "" dir` skips the first
// game and still names the second.
const char* DirectoryArgument(int argc, char** argv, int index) {
    return index < argc && argv[index][0] != '\0' ? argv[index] : nullptr;
}

// What identifies one version of a file: a replaced file is a new inode.
struct FileVersion {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified {};
    off_t size = 0;

    // Two versions that do not exist compare equal, since both hold only the defaults. The time is
    // compared down to the nanosecond, so a rewrite in place within the same second can still
    // show.
    bool operator==(const FileVersion& other) const {
        return exists == other.exists && device == other.device && inode == other.inode &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               size == other.size;
    }
};

FileVersion VersionOf(const std::string& path) {
    struct stat info {};
    // Any stat failure counts as "does not exist", not only a missing file.
    if (::stat(path.c_str(), &info) != 0) return {};
    return {true, info.st_dev, info.st_ino, info.st_mtim, info.st_size};
}

struct TargetFile {
    std::string path;
    FileVersion before;
};

struct GameTarget {
    // Borrowed, like dir: the script table and the argument text must outlive the target.
    const osmsetup::GameScripts& scripts;
    const char* dir;
    std::vector<TargetFile> files;
};

// Has to run before the installer does, because the versions recorded here are what Report later
// compares against. A null directory gives a target with no files.
GameTarget Target(const osmsetup::GameScripts& scripts, const char* dir) {
    GameTarget target {scripts, dir, {}};
    if (dir == nullptr) return target;
    for (uint32_t i = 0; i < scripts.count; ++i) {
        // The folder part of an entry is dropped: "thief1\convict.osm" is looked for as
        // convict.osm directly in dir.
        std::string path = platform::JoinPath(dir, unzdll::EntryBaseName(scripts.entries[i]));
        // Taken before the next line moves path away.
        const FileVersion before = VersionOf(path);
        target.files.push_back({std::move(path), before});
    }
    return target;
}

void Report(const GameTarget& target) {
    if (target.dir == nullptr) {
        std::printf("%s: no directory given\n", target.scripts.game);
        return;
    }
    if (!platform::IsDirectory(target.dir)) {
        std::printf("%s: skipped, %s is no directory\n", target.scripts.game, target.dir);
        return;
    }
    for (const TargetFile& file : target.files) {
        const FileVersion after = VersionOf(file.path);
        // A file that was there before and did not change counts as not installed. One replaced by
        // identical contents still counts as installed, because its inode or time differs.
        const bool installed = after.exists && !(after == file.before);
        std::printf("%s: %s %s\n", target.scripts.game, installed ? "installed" : "not installed", file.path.c_str());
    }
}

// Why a named folder cannot be used, or "" when it is a folder.
std::string FolderProblem(const char* dir) {
    struct stat info {};
    // stat follows links, so a link to a folder passes as a folder.
    if (::stat(dir, &info) != 0) return std::strerror(errno);
    return S_ISDIR(info.st_mode) ? std::string() : std::string("not a folder");
}

// Reports each folder argument that names no folder; true when all do.
bool FoldersUsable(const std::vector<const char*>& dirs) {
    bool usable = true;
    // The loop goes on after a bad folder so that one run names all of them.
    for (const char* dir : dirs) {
        // A null directory is no error here; it is handed on to the installer as null.
        if (dir == nullptr) continue;
        const std::string problem = FolderProblem(dir);
        if (problem.empty()) continue;
        std::fprintf(stderr, "osminstall: %s: %s\n", dir, problem.c_str());
        usable = false;
    }
    return usable;
}

// Goes by the running executable, so neither the working directory nor PATH matters. If the link
// cannot be read, self is empty and the result is the bare "osmsetup.so".
std::string InstallerPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / kInstallerName).string();
}

}  // namespace

// Exit status: 0 when the installer reports success, 1 when it ran and reports an error, 2 when it
// was never called.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: osminstall SOURCE_DIR [FIRST_GAME_DIR] [SECOND_GAME_DIR]\n");
        return 2;
    }
    if (!FoldersUsable({DirectoryArgument(argc, argv, 1), DirectoryArgument(argc, argv, 2),
                        DirectoryArgument(argc, argv, 3)})) {
        return 2;
    }
    platform::DynamicLibrary installer;
    const std::string installerPath = InstallerPath();
    if (!installer.Load(installerPath)) {
        std::fprintf(stderr, "osminstall: %s\n", installer.error().c_str());
        return 2;
    }
    const auto install = reinterpret_cast<ScrInstallFn>(installer.Symbol("ScrInstall"));
    if (install == nullptr) {
        std::fprintf(stderr, "osminstall: %s does not export ScrInstall\n", installerPath.c_str());
        return 2;
    }

    const char* sourceDir = DirectoryArgument(argc, argv, 1);
    // Built before the install call so that the "before" versions really are from before it.
    const std::vector<GameTarget> targets {Target(osmsetup::kFirstGameScripts, DirectoryArgument(argc, argv, 2)),
                                           Target(osmsetup::kSecondGameScripts, DirectoryArgument(argc, argv, 3))};
    const uint32_t result = install(0, sourceDir, targets[0].dir, targets[1].dir);
    std::printf("result %u: %s\n", result, platform::WinErrorText(result));
    // Reported after a failure too, since some files may have been replaced by then.
    for (const GameTarget& target : targets) Report(target);
    return result == platform::kErrorSuccess ? 0 : 1;
}
