// A test with vorbdec.dmod loaded as a host loads it and one instance made,
// freed again at the end of the test; and a folder for the test's files.
#pragma once

#include <gtest/gtest.h>

#include "module_api.h"
#include "temp_dir.h"

namespace vorbis_testing {

class LoadedVorbisModule : public ::testing::Test {
protected:
    void SetUp() override {
        api.Load(testing_support::BinPath("vorbdec.dmod"));
        h = api.InitModule();
        ASSERT_NE(h, nullptr);
    }
    void TearDown() override {
        if (h != nullptr) {
            EXPECT_TRUE(api.DeInitModule(h));
        }
    }

    testing_support::ModuleApi api;
    DmHandle h = nullptr;
    testing_support::TempDir dir;
};

}  // namespace vorbis_testing
