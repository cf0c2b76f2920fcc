/*
 * Sets up the folders and the loaded library that the installer tests share. SetUp creates the
 * source and game folders, loads osmsetup.so and looks up ScrInstall; Install then calls through
 * that pointer, so it needs a SetUp that succeeded. The archive path is only a name until a test
 * writes a file there.
 */
#include "installer_fixture.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "module_api.h"
#include "run_program.h"

namespace osmsetup_test {

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Files FilesUnder(const std::filesystem::path& dir) {
    Files files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        // Directories are not listed, so an empty subfolder leaves no trace in the result.
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), dir).string()] = ReadFile(entry.path().string());
        }
    }
    return files;
}

void MakeArchive(const std::string& path, const ArchiveEntries& entries, bool stored) {
    // Each name and content is an argument of its own and no shell sees them, so backslashes and
    // spaces arrive unchanged.
    std::vector<std::string> argv {"python3", MAKE_ZIP_SCRIPT};
    if (stored) argv.push_back("--stored");
    argv.push_back(path);
    for (const auto& [name, content] : entries) {
        argv.push_back(name);
        argv.push_back(content);
    }
    if (RunProgram(argv).exitCode != 0) throw std::runtime_error("python3 could not write " + path);
}

void PutUnzipLibrary(const std::string& builtLibrary, const std::string& dir) {
    std::filesystem::copy_file(builtLibrary, std::filesystem::path(dir) / "UnzDll.dll",
                               std::filesystem::copy_options::overwrite_existing);
}

void InstallerTest::SetUp() {
    source = root.File("source");
    firstGame = root.File("first game");
    secondGame = root.File("second game");
    archive = source + "/ThiefScripts.zip";
    for (const std::string& dir : {source, firstGame, secondGame}) std::filesystem::create_directory(dir);
    // A fatal failure here returns from SetUp, and googletest then skips the test body.
    ASSERT_TRUE(installer_.Load(testing_support::BinPath("osmsetup.so"))) << installer_.error();
    scrInstall_ = reinterpret_cast<ScrInstallFn>(installer_.Symbol("ScrInstall"));
    ASSERT_NE(scrInstall_, nullptr);
}

uint32_t InstallerTest::Install(const char* sourceDir, const char* firstGameDir, const char* secondGameDir,
                                uint32_t passThrough) {
    // The pass-through value comes first in ScrInstall but last in Install, where it can default
    // to 0.
    return scrInstall_(passThrough, sourceDir, firstGameDir, secondGameDir);
}

}  // namespace osmsetup_test
