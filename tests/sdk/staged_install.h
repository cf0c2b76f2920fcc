// A staged install (DESTDIR) of this build, made once for every test of the
// suite: the files as `cmake --install` puts them, under a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "temp_dir.h"

namespace sdk_test {

class StagedInstall : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override { ASSERT_EQ(installLog_, "") << "cmake --install failed"; }

    static const testing_support::TempDir& stage() { return *stage_; }
    // A path of the install as it lies in the staging folder.
    static std::string Installed(const std::string& relative);
    // Shell lines that make pkg-config read the staged .pc files, with the
    // staging folder as their root.
    static std::string PkgConfigEnvironment();

private:
    static testing_support::TempDir* stage_;
    static std::string installLog_;
};

// The module's dynamic symbol table defines the 42 Dm* exports and nothing else.
void ExpectOnlyTheInterfaceExported(const std::string& module);

// The text with the spaces and line ends at its end cut off.
std::string Trimmed(std::string text);

}  // namespace sdk_test
