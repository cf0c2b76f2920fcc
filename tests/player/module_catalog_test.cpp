// Choosing modules for a file: the folders searched, what each module claims,
// the order in which modules that claim the same extension are tried.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "module_api.h"
#include "module_catalog.h"
#include "scoped_environment.h"
#include "temp_dir.h"

using namespace testing_support;
using player::ModuleCatalog;

namespace {

namespace fs = std::filesystem;

// The order of the modules is kept, because the tests check it. Only file names are compared,
// since the temporary folder's path differs from run to run.
std::vector<std::string> NamesOf(const std::vector<player::ModuleInfo>& modules) {
    std::vector<std::string> names;
    for (const auto& m : modules) names.push_back(fs::path(m.path).filename().string());
    return names;
}

// A folder with the two format modules, a general module (the scripted test
// module claiming several formats) and a file that only looks like a module.
class CatalogFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* module : {"riffdec.dmod", "vorbdec.dmod"}) fs::copy_file(BinPath(module), dir.File(module));
        fs::copy_file(TestModulePath("player_scripted.dmod"), dir.File("general.dmod"));
        // The mixed case, the blanks and the several patterns are there to be cleaned up by the
        // scan. The scripted module uses this list only while SCRIPTED_MODULE_SCRIPT names the
        // file, so a test must set the variable before it scans.
        std::ofstream(dir.File("general.script")) << "text DmGetExts *.MP3; *.wav;*.ogg;*.tst\n";
        // The name ends like a module's but the content is plain text, so the scan must report the
        // file as skipped and carry on with the others.
        std::ofstream(dir.File("broken.dmod")) << "not a library";
    }
    TempDir dir;
};

TEST_F(CatalogFolder, ListsModulesWithTheirExtensionsAndSkipsOthers) {
    EnvironmentVariable script("SCRIPTED_MODULE_SCRIPT", dir.File("general.script"));
    const auto catalog = ModuleCatalog::Scan({dir.path().string()});
    ASSERT_EQ(NamesOf(catalog.Modules()), (std::vector<std::string>{"general.dmod", "riffdec.dmod", "vorbdec.dmod"}));
    // "*.MP3; *.wav" turns into "mp3" and "wav": pattern signs and blanks go, letters become lower
    // case, and the module's own order stays.
    EXPECT_EQ(catalog.Modules()[0].extensions, (std::vector<std::string>{"mp3", "wav", "ogg", "tst"}));
    EXPECT_EQ(catalog.Modules()[1].name, "Wave Audio");
    EXPECT_EQ(catalog.Modules()[1].extensions, std::vector<std::string>{"wav"});
    // The test has to stop here if nothing was skipped, because the next line reads the first
    // entry.
    ASSERT_EQ(catalog.Skipped().size(), 1u);
    EXPECT_NE(catalog.Skipped()[0].find("broken.dmod"), std::string::npos);
}

TEST_F(CatalogFolder, FormatsOwnModuleComesBeforeTheGeneralOne) {
    EnvironmentVariable script("SCRIPTED_MODULE_SCRIPT", dir.File("general.script"));
    const auto catalog = ModuleCatalog::Scan({dir.path().string()});
    // In the catalog's list general.dmod stands before riffdec.dmod, yet for song.wav the
    // specialised module comes first, so the list order alone does not decide. The case of the
    // extension is ignored. Only a dot inside the file name counts, not one in a folder name, and
    // a name such as ".wav" has no extension. The files need not exist.
    const struct {
        const char* file;
        std::vector<std::string> modules;
    } cases[] = {
        {"song.wav", {"riffdec.dmod", "general.dmod"}},
        {"/music/Song.OGG", {"vorbdec.dmod", "general.dmod"}},
        {"a.b/track.mp3", {"general.dmod"}},
        {"track.flac", {}},
        {"no-extension", {}},
        {".wav", {}},
        {"dir.wav/file", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(NamesOf(catalog.CandidatesFor(c.file)), c.modules) << c.file;
}

TEST_F(CatalogFolder, EarlierFolderHidesTheSameModuleFileLater) {
    TempDir later;
    fs::copy_file(BinPath("riffdec.dmod"), later.File("riffdec.dmod"));
    // This is the same library under a different file name. It must stay in the list, because
    // modules are matched by file name and not by content.
    fs::copy_file(BinPath("riffdec.dmod"), later.File("other.dmod"));
    const auto catalog = ModuleCatalog::Scan({dir.path().string(), later.path().string()});
    // Full paths are compared here, since the two riffdec.dmod files could not be told apart by
    // name.
    std::vector<std::string> paths;
    for (const auto& m : catalog.Modules()) paths.push_back(m.path);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), later.File("riffdec.dmod")), 0);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), dir.File("riffdec.dmod")), 1);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), later.File("other.dmod")), 1);
    // The folders are given in reverse order this time, and the other copy is found: the first
    // folder in the list wins.
    EXPECT_EQ(player::FindModuleFile("riffdec.dmod", {later.path().string(), dir.path().string()}),
              later.File("riffdec.dmod"));
    // A module that is in none of the folders gives an empty text and no exception.
    EXPECT_EQ(player::FindModuleFile("missing.dmod", {dir.path().string()}), "");
}

// A file whose name no module claims goes to the modules that recognise
// files by their content ("*" among their patterns): the FFmpeg module.
TEST(ContentProbing, NamesNoModuleClaimsGoToTheModulesThatProbe) {
    TempDir dir;
    for (const char* module : {"riffdec.dmod", "vorbdec.dmod", "ffdec.dmod"}) fs::copy_file(BinPath(module), dir.File(module));
    const auto catalog = ModuleCatalog::Scan({dir.path().string()});
    // A module that claims the extension is tried first, and the probing one still follows as a
    // second choice. The other three names have no claimed extension, so only the probing module
    // is left.
    const struct {
        const char* file;
        std::vector<std::string> modules;
    } cases[] = {
        {"song.ogg", {"vorbdec.dmod", "ffdec.dmod"}},
        {"no-extension", {"ffdec.dmod"}},
        {"notes.xyz", {"ffdec.dmod"}},
        {".wav", {"ffdec.dmod"}},
    };
    for (const auto& c : cases) EXPECT_EQ(NamesOf(catalog.CandidatesFor(c.file)), c.modules) << c.file;
    // Blanks around a lone "*" do not matter, and "*.*" counts as well. A star inside an
    // extension, as in "*.x*", does not make a module a probing one.
    EXPECT_TRUE(player::ProbesContent("*.mp3; * "));
    EXPECT_TRUE(player::ProbesContent("*.*"));
    EXPECT_FALSE(player::ProbesContent("*.mp3;*.x*"));
}

TEST(ModuleSearchFolders, ProgramFolderFirstThenExtraThenPathVariable) {
    TempDir a, b, c;
    // The variable holds a usable folder, a missing one, an empty entry and the program folder
    // once more, separated by colons.
    EnvironmentVariable path("DMOD_PATH", c.path().string() + ":/no/such/folder::" + a.path().string());
    const auto folders = player::ModuleSearchFolders(a.path().string(), {b.path().string(), "/no/such/either"});
    ASSERT_GE(folders.size(), 3u);
    EXPECT_EQ(folders[0], a.path().string());
    EXPECT_EQ(folders[1], b.path().string());
    // The path variable's folder directly follows the extra one, so "/no/such/either", which stood
    // between them, has been left out.
    EXPECT_EQ(folders[2], c.path().string());
    // The program folder is also named in the variable but appears once, at its first place.
    EXPECT_EQ(std::count(folders.begin(), folders.end(), a.path().string()), 1);
}

TEST(ParseExtensions, TakesTheModulesPatternList) {
    EXPECT_EQ(player::ParseExtensions("*.wav"), std::vector<std::string>{"wav"});
    // Empty entries and the bare "*" give no extension; the star matters only to ProbesContent.
    // The remaining entries keep their order.
    EXPECT_EQ(player::ParseExtensions("*.MP3;*.mp2; *.Ogg ;;*"), (std::vector<std::string>{"mp3", "mp2", "ogg"}));
    EXPECT_TRUE(player::ParseExtensions("").empty());
}

}  // namespace
