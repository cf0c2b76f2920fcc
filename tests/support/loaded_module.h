// A test with a decoder module loaded as a host loads it and one instance
// made, freed again at the end of the test; a folder for the test's files;
// and the host's wait for the end of a playback.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "module_api.h"
#include "temp_dir.h"

namespace testing_support {

class LoadedModule : public ::testing::Test {
protected:
    explicit LoadedModule(std::string moduleFile) : moduleFile_(std::move(moduleFile)) {}

    void SetUp() override {
        api.Load(BinPath(moduleFile_));
        h = api.InitModule();
        ASSERT_NE(h, nullptr);
    }
    void TearDown() override {
        if (h != nullptr) {
            EXPECT_TRUE(api.DeInitModule(h));
        }
    }

    // Polls the player mode as a host does until it reads pmEnded; false
    // when the playback did not end within the limit.
    bool WaitForEnd(std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (api.GetPlayerMode(h) == pmEnded) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // A text export's answer, asked as a host asks: the length, then the text.
    static std::string Text(DmTextFn query) {
        std::uint32_t size = 0;
        EXPECT_FALSE(query(nullptr, &size));
        std::string text(size + 1, '\0');
        size += 1;
        EXPECT_TRUE(query(text.data(), &size));
        text.resize(size);
        return text;
    }

    ModuleApi api;
    DmHandle h = nullptr;
    TempDir dir;

private:
    std::string moduleFile_;
};

}  // namespace testing_support
