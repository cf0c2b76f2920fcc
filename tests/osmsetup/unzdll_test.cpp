// The stand-in unzip library: through ScrInstall with archives written by
// Python's zipfile, and called directly with records the installer never
// makes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "installer_fixture.h"
#include "last_error.h"
#include "module_api.h"
#include "unzip_record.h"

namespace osmsetup_test {
namespace {

// The scripts as the installer's callers ship them.
const ArchiveEntries kShippedScripts {
    {"thief1\\convict.osm", "first convict"},
    {"thief2\\convict.osm", "second convict"},
    {"thief2\\gen.osm", "second gen"},
    {"readme.txt", "not installed"},
};

class UnzipThroughInstaller : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        PutUnzipLibrary(UNZDLL_LIBRARY, source);
    }
};

TEST_F(UnzipThroughInstaller, InstallsEachGamesScriptsReplacingOldOnes) {
    // Folders in entry names may use either separator.
    for (const char* separator : {"\\", "/"}) {
        SCOPED_TRACE(separator);
        ArchiveEntries entries;
        // The pair is taken by value, so changing the separator leaves the shared list as it is
        // for the next round.
        for (auto [name, content] : kShippedScripts) {
            // Only the first backslash is replaced, which is enough for one folder level;
            // "readme.txt" has none and goes in unchanged.
            if (const auto at = name.find('\\'); at != std::string::npos) name.replace(at, 1, separator);
            entries.emplace_back(name, content);
        }
        MakeArchive(archive, entries);
        WriteFile(firstGame + "/convict.osm", "old convict");
        // Removing the file makes each round create gen.osm anew, while the first game's
        // convict.osm is replaced. In the first round there is nothing to remove, which is no
        // error.
        std::filesystem::remove(secondGame + "/gen.osm");

        EXPECT_EQ(Install(source.c_str(), firstGame.c_str(), secondGame.c_str()), 0u);
        // The scripts land without their "thief1" or "thief2" folder, and the exact comparison
        // also shows that readme.txt was not extracted.
        EXPECT_EQ(FilesUnder(firstGame), (Files {{"convict.osm", "first convict"}}));
        EXPECT_EQ(FilesUnder(secondGame), (Files {{"convict.osm", "second convict"}, {"gen.osm", "second gen"}}));
    }
}

TEST_F(UnzipThroughInstaller, MissingEntryInstallsNothingOfThatGame) {
    MakeArchive(archive, {{"thief1\\convict.osm", "first convict"}, {"thief2\\convict.osm", "second convict"}});
    // The second game wants gen.osm too, which the archive lacks. Its convict.osm is then not
    // installed either, although it is there, while the first game's finished install stays and
    // the result is still 2.
    EXPECT_EQ(Install(source.c_str(), firstGame.c_str(), secondGame.c_str()), 2u);
    EXPECT_EQ(FilesUnder(firstGame), (Files {{"convict.osm", "first convict"}}));
    EXPECT_EQ(FilesUnder(secondGame), Files {});
}

// The old file stays whole and nothing half-written is left beside it.
TEST_F(UnzipThroughInstaller, DamagedArchiveKeepsTheOldFile) {
    // Stored without compression, this run of 64 letters appears unchanged in the archive, where
    // the damage function can find it.
    const std::string content(64, 'A');
    struct Case {
        const char* name;
        void (*damage)(const std::string& archive);
    };
    const Case cases[] = {
        {"no zip archive", [](const std::string& path) { WriteFile(path, "PK but nothing more"); }},
        {"entry fails its checksum",
         [](const std::string& path) {
             std::string bytes = ReadFile(path);
             // Changes one byte inside the stored content, so the data no longer matches the
             // checksum recorded for it while the archive's structure stays intact.
             bytes[bytes.find(std::string(64, 'A')) + 10] = 'B';
             WriteFile(path, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeArchive(archive, {{"thief1\\convict.osm", content}}, /*stored=*/true);
        c.damage(archive);
        WriteFile(firstGame + "/convict.osm", "old convict");
        EXPECT_EQ(Install(source.c_str(), firstGame.c_str(), nullptr), 13u);
        // The comparison covers the whole folder, so a leftover temporary file would fail it as
        // well as a changed script.
        EXPECT_EQ(FilesUnder(firstGame), (Files {{"convict.osm", "old convict"}}));
    }
}

// UnzDllExec called directly, as a caller other than the installer might.
class UnzipDirect : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.Load(UNZDLL_LIBRARY)) << library.error();
        exec = reinterpret_cast<UnzDllExecFn>(library.Symbol("UnzDllExec"));
        ASSERT_NE(exec, nullptr);
        // Zeroing gives the reserved fields and the unused list entries a known value; the
        // pointers are filled in afterwards. The tests set the file count and names themselves.
        std::memset(&record, 0, sizeof record);
        std::memset(&list, 0, sizeof list);
        record.ArchivePath = archive.c_str();
        record.ExtractDir = game.c_str();
        record.FileSpecs = list.Entries;
        std::filesystem::create_directories(game);
    }
    // Runs exec; expects its result and the last error to be code.
    void ExpectExec(uint32_t code, const std::string& context) {
        // Clearing it first keeps a code left by an earlier call from passing as this one's.
        platform::SetLastError(0);
        EXPECT_EQ(exec(&record), code) << context;
        EXPECT_EQ(platform::GetLastError(), code) << context;
    }

    // Has to stay ahead of archive and game: members are initialised in the order of declaration,
    // and both paths are made from it.
    testing_support::TempDir root;
    std::string archive = root.File("scripts.zip");
    std::string game = root.File("games/thief/game");  // two levels for ".." to climb
    platform::DynamicLibrary library;
    UnzDllExecFn exec = nullptr;
    UnzipRecord record;
    FileSpecList list;
};

TEST_F(UnzipDirect, RefusesNamesThatLeaveTheExtractDirectory) {
    const std::string absolute = root.File("evil.osm");
    const char* names[] = {"thief1\\..\\..\\evil.osm", "thief1/../../evil.osm", "..\\evil.osm",
                           absolute.c_str(),           "\\evil.osm",            "C:\\evil.osm",
                           "C:evil.osm",               "thief1\\..",           "thief1\\"};
    // One archive holds an entry under every name, and a harmless one.
    ArchiveEntries entries {{"thief1\\convict.osm", "good"}};
    for (const char* name : names) entries.emplace_back(name, "evil");
    MakeArchive(archive, entries);
    for (const char* name : names) {
        // The harmless entry comes first and does exist in the archive, so a library that
        // extracted before checking every name would leave convict.osm behind.
        list.Entries[0].Name = "thief1\\convict.osm";
        list.Entries[1].Name = name;
        record.FileCount = 2;
        ExpectExec(123, name);
        // Only the archive, anywhere below the folder.
        EXPECT_EQ(FilesUnder(root.path()).size(), 1u) << name;
    }
}

TEST_F(UnzipDirect, ReportsWhatIsMissing) {
    MakeArchive(archive, {{"thief1\\convict.osm", "good"}});
    const std::string missingArchive = root.File("missing.zip");
    const std::string missingDir = root.File("missing");
    struct Case {
        const char* name;
        // The lambdas capture nothing, as a plain function pointer requires, so the two missing
        // paths are passed in.
        void (*spoil)(UnzipRecord&, const char* missingArchive, const char* missingDir);
        uint32_t code;
    };
    // A missing archive or entry gives 2, a missing extract directory 3, and a null pointer in the
    // record or list 87.
    const Case cases[] = {
        {"archive", [](UnzipRecord& r, const char* a, const char*) { r.ArchivePath = a; }, 2},
        {"entry", [](UnzipRecord& r, const char*, const char*) { r.FileSpecs[0].Name = "thief1\\gen.osm"; }, 2},
        {"extract directory", [](UnzipRecord& r, const char*, const char* d) { r.ExtractDir = d; }, 3},
        {"archive path", [](UnzipRecord& r, const char*, const char*) { r.ArchivePath = nullptr; }, 87},
        {"extract path", [](UnzipRecord& r, const char*, const char*) { r.ExtractDir = nullptr; }, 87},
        {"list", [](UnzipRecord& r, const char*, const char*) { r.FileSpecs = nullptr; }, 87},
        {"entry name", [](UnzipRecord& r, const char*, const char*) { r.FileSpecs[0].Name = nullptr; }, 87},
    };
    for (const Case& c : cases) {
        // The case before left its damage in the record or list, so everything it could have
        // touched is set again; otherwise a later case could fail for the wrong reason.
        std::memset(&list, 0, sizeof list);
        list.Entries[0].Name = "thief1\\convict.osm";
        record.ArchivePath = archive.c_str();
        record.ExtractDir = game.c_str();
        record.FileSpecs = list.Entries;
        record.FileCount = 1;
        c.spoil(record, missingArchive.c_str(), missingDir.c_str());
        ExpectExec(c.code, c.name);
        // The one file is the archive, so a failed call has extracted nothing.
        EXPECT_EQ(FilesUnder(root.path()).size(), 1u) << c.name;
    }
    platform::SetLastError(0);
    // ExpectExec always passes the member record, so the null record is tried by hand.
    EXPECT_EQ(exec(nullptr), 87u);
    EXPECT_EQ(platform::GetLastError(), 87u);
}

}  // namespace
}  // namespace osmsetup_test
