// A recording stand-in for the unzip library, built for the installer's tests.
// It appends to "UnzDll.log" beside itself a "load" line when it is loaded and,
// for every call, every field of the record and of both list entries as
// "key=value" lines between "call" and "end". Keys are the fields' offsets on
// a 32-bit target ("64", "list+72"); reserved ranges read "zero" while all
// their bytes are 0. A nonzero PassThrough is left behind as the thread's last
// error, so a test can see that ScrInstall returns what the calls left.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "last_error.h"
#include "unzip_record.h"

extern "C" DM_EXPORT_ATTR uint32_t DM_CALL UnzDllExec(UnzipRecord* record);

namespace {

void Append(const std::string& text) {
    Dl_info self {};
    if (::dladdr(reinterpret_cast<void*>(&UnzDllExec), &self) == 0 || self.dli_fname == nullptr) return;
    const std::string log = (std::filesystem::path(self.dli_fname).parent_path() / "UnzDll.log").string();
    if (std::FILE* file = std::fopen(log.c_str(), "a")) {
        std::fputs(text.c_str(), file);
        std::fclose(file);
    }
}

__attribute__((constructor)) void RecordLoad() { Append("load\n"); }

template <size_t N>
std::string Bytes(const uint8_t (&bytes)[N]) {
    std::ostringstream hex;
    bool zero = true;
    for (const uint8_t byte : bytes) {
        zero = zero && byte == 0;
        hex << std::hex << static_cast<int>(byte) << ' ';
    }
    return zero ? "zero" : hex.str();
}

std::string Text(const char* text) { return text != nullptr ? text : "null"; }

}  // namespace

extern "C" uint32_t DM_CALL UnzDllExec(UnzipRecord* record) {
    std::ostringstream out;
    out << "call\nrecord=" << static_cast<const void*>(record) << '\n';
    if (record != nullptr) {
        const UnzipRecord& r = *record;
        out << "0=" << r.PassThrough << "\n4=" << r.Reserved4 << "\n8=" << r.Option8 << "\n12-47=" << Bytes(r.Reserved12)
            << "\n48=" << r.Option48 << "\n52-59=" << Bytes(r.Reserved52) << "\n60=" << r.Option60
            << "\n64=" << r.FileCount << "\n68=" << Text(r.ArchivePath)
            << "\n72=" << static_cast<const void*>(r.FileSpecs) << "\n76-103=" << Bytes(r.Reserved76)
            << "\n104=" << r.Option104 << "\n108=" << Text(r.ExtractDir) << "\n112-143=" << Bytes(r.Reserved112)
            << "\n144=" << r.Option144 << '\n';
        // The list holds two entries whatever the count says.
        if (const FileSpec* entries = r.FileSpecs) {
            out << "list+0=" << Text(entries[0].Name) << "\nlist+4-71=" << Bytes(entries[0].Reserved)
                << "\nlist+72=" << Text(entries[1].Name) << "\nlist+76-143=" << Bytes(entries[1].Reserved) << '\n';
        }
        if (r.PassThrough != 0) platform::SetLastError(r.PassThrough);
    }
    out << "end\n";
    Append(out.str());
    return 0;
}
