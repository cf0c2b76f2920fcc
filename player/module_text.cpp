// TVxPlayer's texts asked of the module: name, about text and extensions,
// by the size-query protocol. They never raise; they fall back to fixed texts.
#include <cstring>
#include <vector>

#include "module_result.h"
#include "vx_player.h"

namespace player {

namespace {

// A length beyond this is a broken module, not a text: allocating it could
// exhaust memory.
constexpr std::uint32_t kLongestModuleText = 1u << 20;

}  // namespace

std::string TVxPlayer::QueryText(DmTextFn query, const char* withoutModule, const char* refused) const {
    if (moduleHandle_ == nullptr) return withoutModule;
    std::uint32_t size = 0;
    query(nullptr, &size);  // only the length counts
    if (size >= kLongestModuleText) return refused;
    std::vector<char> buffer(size + 1, '\0');
    size += 1;
    if (!IsTrue(query(buffer.data(), &size))) return refused;
    // Up to the first zero, and never past the buffer should the module
    // leave out the terminator.
    return std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
}

std::string TVxPlayer::ModuleName() const {
    return QueryText(entryPoints_.DmGetName, "(Module not initialized)", "Unknown module");
}

std::string TVxPlayer::About() const {
    return QueryText(entryPoints_.DmGetAbout, "(Module not initialized)", "Unknown module ... ");
}

std::string TVxPlayer::Extensions() const { return QueryText(entryPoints_.DmGetExts, "", ""); }

}  // namespace player
