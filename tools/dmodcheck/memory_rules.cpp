// The memory a module shares with its caller through DmGetInfo2: one pointer
// written into the caller's slot and nothing around it, and a text block
// that is a whole DmTextInfo.
#include <cstdint>
#include <cstring>
#include <iterator>

#include "guarded_slot.h"
#include "session.h"
#include "text_escape.h"

namespace dmodcheck {

namespace {

constexpr const char* kFieldNames[] = {"Title", "Author", "Album", "Copyright", "Description", "Genre", "Year"};
static_assert(sizeof(DmTextInfo) == std::size(kFieldNames) * DM_TEXT_FIELD_SIZE);

// A stand-in for what a slot held before the call: a module must overwrite it.
void* const kUnwritten = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5A5A5A5A));

// The block behind info: readable as a whole, each field zero-terminated.
// Returns its Title for the remark.
std::string CheckTextBlock(Session& s, const void* info, const std::string& when) {
    const std::size_t readable = ReadableBytes(info, sizeof(DmTextInfo));
    s.Require(readable == sizeof(DmTextInfo),
              "the block DmGetInfo2 gave " + when + " has only " + std::to_string(readable) + " readable bytes of " +
                  std::to_string(sizeof(DmTextInfo)) +
                  ": it must be a whole DmTextInfo (7 x 512 bytes) that stays valid until DmClose");
    const auto* block = static_cast<const char*>(info);
    for (std::size_t i = 0; i < std::size(kFieldNames); ++i) {
        const char* field = block + i * DM_TEXT_FIELD_SIZE;
        s.Expect(std::memchr(field, '\0', DM_TEXT_FIELD_SIZE) != nullptr,
                 std::string("the ") + kFieldNames[i] + " field DmGetInfo2 gave " + when +
                     " has no zero within its 512 bytes");
    }
    return std::string(block, strnlen(block, DM_TEXT_FIELD_SIZE));
}

void CheckInfo2(Session& s) {
    OutputCapture out(s.options.PlayLimit());
    DmHandle h = s.InstanceIn(pmOpened, out);
    struct Case {
        GuardedSlot::Place place;
        const char* overrun;
    };
    const Case cases[] = {
        {GuardedSlot::Place::PageEnd,
         "DmGetInfo2 wrote past the end of the caller's pointer slot: store one pointer (sizeof(void*) bytes) "
         "there and nothing more"},
        {GuardedSlot::Place::PageStart,
         "DmGetInfo2 wrote before the caller's pointer slot: store one pointer (sizeof(void*) bytes) there and "
         "nothing else"},
    };
    std::string title;
    for (const std::int32_t mode : {pmOpened, pmReady}) {
        if (mode == pmReady) s.InitStream(h);
        const std::string when = "in " + ModeName(mode);
        for (const Case& c : cases) {
            GuardedSlot guarded(c.place, c.overrun);
            s.Require(guarded.valid(), "cannot map guarded memory");
            *guarded.slot() = kUnwritten;
            s.RequireCall(s.dm.DmGetInfo2(h, guarded.slot()), h, "DmGetInfo2 " + when);
            void* const info = *guarded.slot();
            s.Require(info != kUnwritten, "DmGetInfo2 " + when + " answered true without writing the pointer slot");
            if (info != nullptr) title = CheckTextBlock(s, info, when);
        }
    }
    s.Remark(title.empty() ? std::string("no title") : "title \"" + Escaped(title) + "\"");
    s.dm.DmDeInitModule(h);
}

}  // namespace

std::vector<Rule> MemoryRules() {
    return {
        {"info2",
         "DmGetInfo2: one pointer into a slot between unmapped pages; the block is 7 x 512 readable bytes, each "
         "field zero-terminated",
         true, CheckInfo2},
    };
}

}  // namespace dmodcheck
