// A loaded module's instance played as a host plays it: input from a file
// or the caller's stream (memory), output to the caller's callbacks (sink).
#pragma once

#include <string>

#include "callback_sink.h"
#include "loaded_module.h"
#include "memory_stream.h"
#include "wav_file.h"

namespace testing_support {

class ModulePlayback : public LoadedModule {
protected:
    using LoadedModule::LoadedModule;

    void OpenFile(const std::string& path) {
        ASSERT_TRUE(api.SetInputName(h, path.c_str()));
        ASSERT_TRUE(api.Open(h));
        ASSERT_TRUE(api.InitStream(h));
    }
    void OpenStream(const Bytes& bytes, bool canSeek) {
        memory.bytes = bytes;
        memory.canSeek = canSeek;
        ASSERT_TRUE(api.SetInputMode(h, imCallback));
        ASSERT_TRUE(memory.Install(api.SetInCB, h));
        ASSERT_TRUE(api.Open(h));
        ASSERT_TRUE(api.InitStream(h));
    }
    void ToCallbacks() {
        ASSERT_TRUE(api.SetOutputMode(h, omCallback));
        ASSERT_TRUE(sink.Install(api.SetOutCB, h));
    }

    MemoryStream memory;
    CallbackSink sink;
};

}  // namespace testing_support
