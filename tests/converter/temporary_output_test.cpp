// A temporary output is written by a module that opens it by name on its own
// thread: once the program removed it (a signal ending the program, a
// failure), a late open must not bring it back.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "temp_dir.h"
#include "temporary_output.h"
#include "wav_file.h"

namespace {

using converter::TemporaryOutput;
using testing_support::TempDir;

// Lists the direct children by bare name. A set makes the comparisons independent of
// directory_iterator, whose order is unspecified.
std::set<std::string> Entries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Opens as a writer that knows just the path would. O_CREAT makes a missing file but not a missing
// parent folder, so this fails once the folder in the path is gone.
bool CreateByName(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

TEST(TemporaryOutput, AnOpenByNameAfterItsRemovalCreatesNothing) {
    TempDir dir;
    const testing_support::Bytes old{'o', 'l', 'd'};
    testing_support::WriteFile(dir.File("old.wav"), old);
    {
        TemporaryOutput discarded(dir.File("old.wav"));
        TemporaryOutput removedBySignal(dir.File("new.wav"));
        // old.wav plus one temporary entry for each of the two outputs; new.wav has not appeared
        // yet.
        EXPECT_EQ(Entries(dir.path()).size(), 3u);
        discarded.Discard();
        // discarded is already gone here, so the two outputs cover both ways of removal.
        converter::RemoveAllTemporaryOutputs();
        EXPECT_FALSE(CreateByName(discarded.path()));
        EXPECT_FALSE(CreateByName(removedBySignal.path()));
        EXPECT_THROW(removedBySignal.Commit(), converter::OutputFileError);
    }
    // Checked after the scope closes, so the destructors have run and must not have left or
    // restored anything either.
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"old.wav"}));
    EXPECT_EQ(testing_support::ReadFile(dir.File("old.wav")), old);
}

TEST(TemporaryOutput, ACommittedFileTakesTheFinalNameAndLeavesNoFolder) {
    TempDir dir;
    TemporaryOutput output(dir.File("out.wav"));
    EXPECT_EQ(std::filesystem::path(output.path()).filename(), "out.wav");
    testing_support::WriteFile(output.path(), {'n', 'e', 'w'});
    output.Commit();
    // output is still alive here, so Commit itself must have removed the temporary folder, not the
    // destructor.
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"out.wav"}));
    EXPECT_EQ(testing_support::ReadFile(dir.File("out.wav")), (testing_support::Bytes{'n', 'e', 'w'}));
}

}  // namespace
