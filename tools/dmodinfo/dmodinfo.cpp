// dmodinfo MODULE...: loads each decoder module as a host would and prints
// its name, version and file extensions.
#include <cstdio>
#include <string>

#include "dmod.h"
#include "dynlib.h"

namespace {

std::string AskText(DmTextFn query) {
    uint32_t size = 0;
    query(nullptr, &size);
    std::string text(size + 1, '\0');
    size += 1;
    if (!query(text.data(), &size)) return "?";
    text.resize(size);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dmodinfo MODULE.dmod...\n");
        return 2;
    }
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        platform::DynamicLibrary lib;
        if (!lib.Load(argv[i])) {
            std::fprintf(stderr, "%s: %s\n", argv[i], lib.error().c_str());
            ++failures;
            continue;
        }
        auto name = reinterpret_cast<DmTextFn>(lib.Symbol("DmGetName"));
        auto exts = reinterpret_cast<DmTextFn>(lib.Symbol("DmGetExts"));
        auto version = reinterpret_cast<DmVersionFn>(lib.Symbol("DmGetVersion"));
        if (name == nullptr || exts == nullptr || version == nullptr) {
            std::fprintf(stderr, "%s: not a decoder module\n", argv[i]);
            ++failures;
            continue;
        }
        const int v = version();
        std::printf("%s: %s %d.%02d (%s)\n", argv[i], AskText(name).c_str(), v / 100, v % 100,
                    AskText(exts).c_str());
    }
    return failures == 0 ? 0 : 1;
}
