#include "script_extraction.h"

#include <cstring>

#include "game_scripts.h"
#include "paths.h"

namespace osmsetup {

namespace {

// Settings the unzip library's callers have always passed.
constexpr uint32_t kOption8 = 172;
constexpr int32_t kOption48 = -1;
constexpr int32_t kOption60 = -1;
constexpr uint32_t kOption104 = 15;
constexpr uint32_t kOption144 = 7;

// Sets only the entries, list, count and directory: what an earlier call left
// in the rest of the record stays.
void ExtractInto(UnzDllExecFn exec, UnzipRecord& record, FileSpecList& list, const char* gameDir,
                 const GameScripts& scripts) {
    if (gameDir == nullptr || !platform::IsDirectory(gameDir)) return;
    record.ExtractDir = gameDir;
    for (uint32_t i = 0; i < scripts.count; ++i) list.Entries[i].Name = scripts.entries[i];
    record.FileSpecs = list.Entries;
    record.FileCount = scripts.count;
    exec(&record);
}

}  // namespace

void ExtractGameScripts(UnzDllExecFn exec, uint32_t passThrough, const std::string& archivePath,
                        const char* firstGameDir, const char* secondGameDir) {
    UnzipRecord record;
    FileSpecList list;
    std::memset(&record, 0, sizeof record);
    std::memset(&list, 0, sizeof list);
    record.Option8 = kOption8;
    record.PassThrough = passThrough;
    record.Option60 = kOption60;
    record.Option48 = kOption48;
    record.Option104 = kOption104;
    record.Option144 = kOption144;
    record.ArchivePath = archivePath.c_str();
    ExtractInto(exec, record, list, firstGameDir, kFirstGameScripts);
    ExtractInto(exec, record, list, secondGameDir, kSecondGameScripts);
}

}  // namespace osmsetup
