/*
 * Installs the build once per suite into a temporary folder and offers helpers that tests use on
 * the result. The install's outcome is kept in a static log that SetUp checks before each test,
 * and the path helpers need the folder that exists only between suite setup and teardown.
 */
#include "staged_install.h"

#include <sstream>

#include "run_program.h"

namespace sdk_test {

using osmsetup_test::RunProgram;
using testing_support::TempDir;

TempDir* StagedInstall::stage_ = nullptr;
std::string StagedInstall::installLog_;

void StagedInstall::SetUpTestSuite() {
    stage_ = new TempDir;
    const auto run = RunProgram({"env", "DESTDIR=" + stage_->path().string(), SDK_CMAKE, "--install", SDK_BUILD_DIR});
    // The exit code is appended so that a failure without output still leaves a non-empty log.
    installLog_ = run.exitCode == 0 ? "" : run.output + "\n(exit " + std::to_string(run.exitCode) + ")";
}

void StagedInstall::TearDownTestSuite() {
    delete stage_;
    stage_ = nullptr;
}

std::string StagedInstall::Installed(const std::string& relative) {
    return stage_->path().string() + SDK_PREFIX + "/" + relative;
}

std::string StagedInstall::PkgConfigEnvironment() {
    return "export PKG_CONFIG_PATH='" + Installed(SDK_LIB_DIR) + "/pkgconfig' PKG_CONFIG_SYSROOT_DIR='" +
           stage_->path().string() + "'\n";
}

void ExpectOnlyTheInterfaceExported(const std::string& module) {
    const auto symbols = RunProgram({"nm", "-D", "--defined-only", "--format=just-symbols", module});
    ASSERT_EQ(symbols.exitCode, 0) << symbols.errors;
    std::istringstream lines(symbols.output);
    int exports = 0;
    for (std::string name; std::getline(lines, name);) {
        EXPECT_EQ(name.rfind("Dm", 0), 0u) << name << " leaves " << module;
        ++exports;
    }
    EXPECT_EQ(exports, 42) << module;
}

std::string Trimmed(std::string text) {
    // For "ab \n" the last kept index is 1 and erasing starts at 2. With nothing to keep, npos + 1
    // wraps to 0 and the whole text goes.
    text.erase(text.find_last_not_of(" \n") + 1);
    return text;
}

}  // namespace sdk_test
