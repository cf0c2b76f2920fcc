// The module registry: what the catalog learns is kept in the cache folder,
// taken again while a module file is unchanged, learned anew when it changes,
// and a registry that is not a whole one of ours is rebuilt. Modules that
// crash or hang while learned are skipped with a warning, once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "module_api.h"
#include "module_catalog.h"
#include "module_registry.h"
#include "scoped_environment.h"
#include "temp_dir.h"

using namespace testing_support;
using player::ModuleCatalog;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "file: ext,ext" for each module the catalog lists.
std::vector<std::string> Claims(const ModuleCatalog& catalog) {
    std::vector<std::string> claims;
    for (const auto& m : catalog.Modules()) {
        std::string exts;
        for (const auto& e : m.extensions) exts += (exts.empty() ? "" : ",") + e;
        claims.push_back(fs::path(m.path).filename().string() + ": " + exts);
    }
    return claims;
}

std::vector<std::string> RegisteredFiles(const std::string& registry) {
    std::vector<std::string> files;
    for (const auto& entry : player::ReadModuleRegistry(registry)) files.push_back(fs::path(entry.path).filename().string());
    return files;
}

// A module folder and a registry of its own.
class Registry : public ::testing::Test {
protected:
    // Puts source in the folder under name as a new file (a new inode, as an
    // installation writes it).
    void Install(const std::string& source, const std::string& name) {
        fs::copy_file(source, modules.File(".incoming"), fs::copy_options::overwrite_existing);
        fs::rename(modules.File(".incoming"), modules.File(name));
    }
    ModuleCatalog Scan() { return ModuleCatalog::Scan({modules.path().string()}); }

    TempDir modules, cache;
    const std::string registry = cache.File("dmod/modules.registry");
    EnvironmentVariable where{"DMOD_REGISTRY", registry};
};

TEST_F(Registry, FollowsModulesAddedReplacedAndRemoved) {
    Install(BinPath("riffdec.dmod"), "a.dmod");
    EXPECT_EQ(Claims(Scan()), (std::vector<std::string>{"a.dmod: wav"}));
    EXPECT_EQ(RegisteredFiles(registry), (std::vector<std::string>{"a.dmod"}));

    Install(BinPath("vorbdec.dmod"), "b.dmod");
    EXPECT_EQ(Claims(Scan()), (std::vector<std::string>{"a.dmod: wav", "b.dmod: ogg"}));

    Install(BinPath("vorbdec.dmod"), "a.dmod");  // the same file name, another module
    EXPECT_EQ(Claims(Scan()), (std::vector<std::string>{"a.dmod: ogg", "b.dmod: ogg"}));

    fs::remove(modules.File("b.dmod"));
    EXPECT_EQ(Claims(Scan()), (std::vector<std::string>{"a.dmod: ogg"}));
    EXPECT_EQ(RegisteredFiles(registry), (std::vector<std::string>{"a.dmod"}));
}

// An unchanged module file is not loaded again: what the registry says of it
// is what the catalog answers. Entries of files outside the folders searched
// never count.
TEST_F(Registry, AnswersFromTheRegistryOnlyForFilesInTheFolders) {
    Install(BinPath("riffdec.dmod"), "a.dmod");
    Scan();
    TempDir elsewhere;
    fs::copy_file(BinPath("vorbdec.dmod"), elsewhere.File("other.dmod"));
    auto entries = player::ReadModuleRegistry(registry);
    ASSERT_EQ(entries.size(), 1u);
    entries[0].extensions = {"said"};
    auto foreign = entries[0];
    foreign.path = elsewhere.File("other.dmod");
    ASSERT_TRUE(player::StampModuleFile(foreign.path, foreign.stamp));
    entries.push_back(foreign);
    ASSERT_TRUE(player::WriteModuleRegistry(registry, entries));

    const auto catalog = Scan();
    EXPECT_EQ(Claims(catalog), (std::vector<std::string>{"a.dmod: said"}));
    // The other folder's entry stays for the programs that search it.
    EXPECT_EQ(RegisteredFiles(registry), (std::vector<std::string>{"a.dmod", "other.dmod"}));
}

TEST_F(Registry, NotOneOfOursIsRebuilt) {
    Install(BinPath("riffdec.dmod"), "a.dmod");
    Scan();
    const std::string good = ReadAll(registry);
    const auto firstLine = good.substr(0, good.find('\n') + 1);
    const auto entryLine = good.substr(firstLine.size(), good.find('\n', firstLine.size()) + 1 - firstLine.size());
    std::string lying = entryLine;
    lying.replace(lying.find("\twav\t"), 5, "\tmp3\t");
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"garbage", "\x7f" "ELF\x01\x02 not text at all"},
        {"empty", ""},
        {"another program's file", "[cache]\nmodules=none\n"},
        {"another version", "dmod module registry 9\n" + entryLine + "end 1\n"},
        {"cut short", good.substr(0, good.size() - 4)},
        {"no end mark", firstLine + lying},
        {"a wrong count", firstLine + lying + "end 2\n"},
        {"a bad escape", firstLine + lying.substr(0, lying.size() - 1) + "\\q\nend 1\n"},
        {"a number that is none", firstLine + "M\t" + modules.File("a.dmod") + "\tx\t1\t1\t1\tn\t1\twav\t\t0\nend 1\n"},
        {"lines after the end", firstLine + lying + "end 1\n" + lying},
    };
    for (const auto& c : cases) {
        std::ofstream(registry, std::ios::binary | std::ios::trunc) << c.text;
        EXPECT_EQ(Claims(Scan()), (std::vector<std::string>{"a.dmod: wav"})) << c.what;
        EXPECT_EQ(ReadAll(registry), good) << c.what;
    }
}

TEST_F(Registry, TwoProgramsStartingAtOnceOnAnEmptyCache) {
    Install(BinPath("riffdec.dmod"), "a.dmod");
    Install(BinPath("vorbdec.dmod"), "b.dmod");
    for (int round = 0; round < 5; ++round) {
        fs::remove_all(cache.File("dmod"));
        pid_t programs[2];
        for (auto& program : programs) {
            program = ::fork();
            ASSERT_GE(program, 0);
            if (program == 0) ::_exit(Claims(Scan()) == std::vector<std::string>{"a.dmod: wav", "b.dmod: ogg"} ? 0 : 1);
        }
        for (const auto program : programs) {
            int status = 0;
            ASSERT_EQ(::waitpid(program, &status, 0), program);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        EXPECT_EQ(RegisteredFiles(registry), (std::vector<std::string>{"a.dmod", "b.dmod"}));
        // Nothing is left under a temporary name.
        EXPECT_EQ(std::distance(fs::directory_iterator(cache.File("dmod")), fs::directory_iterator()), 1);
    }
}

bool Mentions(const std::vector<std::string>& lines, const std::string& file, const std::string& why) {
    for (const auto& line : lines) {
        if (line.find(file) != std::string::npos && line.find(why) != std::string::npos) return true;
    }
    return false;
}

// Learning loads each module in a child process: one whose load crashes or
// whose DmGetExts never returns is skipped with a warning naming it, the
// first time only, and the others are listed.
TEST_F(Registry, ModulesThatCrashOrHangWhileLearnedAreSkippedOnce) {
    EnvironmentVariable limit("DMOD_LEARN_TIMEOUT_MS", "1500");
    Install(BinPath("riffdec.dmod"), "a.dmod");
    Install(TestModulePath("learning_crash_on_load.dmod"), "crash.dmod");
    Install(TestModulePath("learning_hang_in_exts.dmod"), "hang.dmod");
    const auto first = Scan();
    EXPECT_EQ(Claims(first), (std::vector<std::string>{"a.dmod: wav"}));
    ASSERT_EQ(first.Warnings().size(), 2u);
    EXPECT_TRUE(Mentions(first.Warnings(), modules.File("crash.dmod"), "crashed while being loaded (signal "));
    EXPECT_TRUE(Mentions(first.Warnings(), modules.File("hang.dmod"), "did not answer within 1500 ms"));

    const auto again = Scan();
    EXPECT_EQ(Claims(again), (std::vector<std::string>{"a.dmod: wav"}));
    EXPECT_TRUE(again.Warnings().empty());
    EXPECT_TRUE(Mentions(again.Skipped(), modules.File("crash.dmod"), "crashed"));
    EXPECT_TRUE(Mentions(again.Skipped(), modules.File("hang.dmod"), "did not answer"));
}

TEST(RegistryPath, CacheFolderOrTheVariable) {
    const struct {
        const char* registry;  // DMOD_REGISTRY, null: unset
        const char* xdg;       // XDG_CACHE_HOME, null: unset
        std::string expected;
    } cases[] = {
        {nullptr, "/x/cache", "/x/cache/dmod/modules.registry"},
        {nullptr, nullptr, "/home/someone/.cache/dmod/modules.registry"},
        {nullptr, "relative/cache", "/home/someone/.cache/dmod/modules.registry"},
        {"/elsewhere/reg", "/x/cache", "/elsewhere/reg"},
        {"off", "/x/cache", ""},
    };
    EnvironmentVariable home("HOME", "/home/someone");
    for (const auto& c : cases) {
        EnvironmentVariable registry("DMOD_REGISTRY", c.registry ? c.registry : "");
        EnvironmentVariable xdg("XDG_CACHE_HOME", c.xdg ? c.xdg : "");
        if (!c.registry) ::unsetenv("DMOD_REGISTRY");
        if (!c.xdg) ::unsetenv("XDG_CACHE_HOME");
        EXPECT_EQ(player::ModuleRegistryPath(), c.expected) << (c.registry ? c.registry : "-") << " " << (c.xdg ? c.xdg : "-");
    }
}

TEST(RegistryOff, LearnsEachTimeAndWritesNothing) {
    TempDir modules, home;
    fs::copy_file(BinPath("riffdec.dmod"), modules.File("a.dmod"));
    EnvironmentVariable off("DMOD_REGISTRY", "off");
    EnvironmentVariable xdg("XDG_CACHE_HOME", home.path().string());
    EXPECT_EQ(Claims(ModuleCatalog::Scan({modules.path().string()})), (std::vector<std::string>{"a.dmod: wav"}));
    EXPECT_TRUE(fs::is_empty(home.path()));
}

}  // namespace
