// A source directory and two game directories in a fresh folder, the
// installer loaded as its callers load it, and the file helpers its tests
// share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dynlib.h"
#include "osmsetup.h"
#include "temp_dir.h"

namespace osmsetup_test {

// Relative path below a folder -> content, for every regular file in it.
using Files = std::map<std::string, std::string>;
using ArchiveEntries = std::vector<std::pair<std::string, std::string>>;

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
Files FilesUnder(const std::filesystem::path& dir);

// Writes a zip archive with Python's zipfile, names exactly as given.
void MakeArchive(const std::string& path, const ArchiveEntries& entries, bool stored = false);

// Copies a built library into dir under the name the installer looks for.
void PutUnzipLibrary(const std::string& builtLibrary, const std::string& dir);

class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override;
    // ScrInstall through the loaded osmsetup.so.
    uint32_t Install(const char* sourceDir, const char* firstGameDir, const char* secondGameDir,
                     uint32_t passThrough = 0);

    testing_support::TempDir root;
    std::string source;  // holds no files until a test puts them there
    std::string firstGame;
    std::string secondGame;
    std::string archive;  // source/ThiefScripts.zip

private:
    platform::DynamicLibrary installer_;
    ScrInstallFn scrInstall_ = nullptr;
};

}  // namespace osmsetup_test
