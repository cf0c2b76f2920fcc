// A format module's object, made by the test itself (white-box, no library
// loaded), over one input through one feed; callback feeds read the file's
// bytes from memory.
#pragma once

#include <memory>
#include <string>

#include "module_feeds.h"

namespace testing_support {

template <class ModuleType>
struct OpenedModule {
    std::unique_ptr<ModuleType> module = std::make_unique<ModuleType>();
    MemoryStream memory;

    OpenedModule(const std::string& path, Feed feed) {
        ModuleType& m = *module;
        if (feed == Feed::File) {
            m.SetInputName(path.c_str());
            return;
        }
        PrepareStream(memory, feed, ReadFile(path));
        m.SetInputMode(imCallback);
        m.SetInCB(&MemoryStream::Open, &MemoryStream::Close, &MemoryStream::GetSize, &MemoryStream::Seek,
                  &MemoryStream::Read, &memory);
    }
    bool Start() { return module->Open() && module->InitStream(); }
    auto& input() { return module->input(); }
};

}  // namespace testing_support
