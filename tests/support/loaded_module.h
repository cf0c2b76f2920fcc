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

    // Opens path and reads its stream: the format record (16 bytes) is
    // refused until DmInitStream, the text block is there from DmOpen, empty
    // until then (text: the block). Answers the record once the stream is read.
    DmFormatInfo16 FormatOnceTheStreamIsRead(const std::string& path, void*& text) {
        std::uint32_t size = 0;
        EXPECT_FALSE(api.GetInfo1(h, nullptr, &size));
        EXPECT_EQ(size, 16u);
        EXPECT_EQ(api.LastError(h), errNone);
        EXPECT_TRUE(api.SetInputName(h, path.c_str()));
        EXPECT_TRUE(api.Open(h));
        DmFormatInfo16 info{};
        size = sizeof info;
        EXPECT_FALSE(api.GetInfo1(h, &info, &size)) << "no format before the stream is read";
        EXPECT_EQ(api.LastError(h), errWrongMode);
        text = nullptr;
        EXPECT_TRUE(api.GetInfo2(h, &text));
        EXPECT_NE(text, nullptr);
        if (text != nullptr) {
            EXPECT_STREQ(static_cast<DmTextInfo*>(text)->Title, "");
        }
        EXPECT_TRUE(api.InitStream(h));
        size = sizeof info;
        EXPECT_TRUE(api.GetInfo1(h, &info, &size));
        return info;
    }

    ModuleApi api;
    DmHandle h = nullptr;
    TempDir dir;

private:
    std::string moduleFile_;
};

}  // namespace testing_support
