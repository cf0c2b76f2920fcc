/*
 * unzip_record.h - the parameter record of the unzip library's one entry,
 * UnzDllExec, shared by the unzip library and the script installer.
 *
 * The caller fills an UnzipRecord and a FileSpecList and calls
 *     UnzDllExec(&record)
 * to extract the FileCount entries named in the list from the archive at
 * ArchivePath into the directory ExtractDir. Texts are zero-terminated 8-bit
 * strings owned by the caller and valid during the call. The unzip library
 * reports a failure as the thread's last error (platform/last_error); its
 * result is the same number, 0 on success.
 *
 * Layout: on a 32-bit target the record is 148 bytes and the list 144 bytes
 * (two 72-byte entries), with every field at the offset written beside it;
 * the static_asserts below hold the layout there. On 64-bit targets the
 * pointer fields are pointer-sized (8 bytes), so they and every field after
 * them move and the types grow; callers and the library always go through the
 * field names, never through offsets.
 *
 * The Option fields carry fixed values that the installer always sets; this
 * unzip library reads none of them. Reserved bytes stay 0.
 */
#ifndef UNZIP_RECORD_H
#define UNZIP_RECORD_H

#include <stddef.h>
#include <stdint.h>

#include "dmod.h" /* DM_CALL, the calling convention of the entry */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FileSpec {
    const char* Name;      /*  0: archive entry name, "\" or "/" between folders */
    uint8_t Reserved[68];  /*  4 */
} FileSpec;

typedef struct FileSpecList {
    FileSpec Entries[2];  /* 0 and 72 */
} FileSpecList;

typedef struct UnzipRecord {
    uint32_t PassThrough;    /*   0: the installer's caller's value, unchanged */
    uint32_t Reserved4;      /*   4 */
    uint32_t Option8;        /*   8: 172 */
    uint8_t Reserved12[36];  /*  12 */
    int32_t Option48;        /*  48: -1 */
    uint8_t Reserved52[8];   /*  52 */
    int32_t Option60;        /*  60: -1 */
    uint32_t FileCount;      /*  64: entries of FileSpecs to extract */
    const char* ArchivePath; /*  68 */
    FileSpec* FileSpecs;     /*  72: first of FileCount entries */
    uint8_t Reserved76[28];  /*  76 */
    uint32_t Option104;      /* 104: 15 */
    const char* ExtractDir;  /* 108 */
    uint8_t Reserved112[32]; /* 112 */
    uint32_t Option144;      /* 144: 7 */
} UnzipRecord;

typedef uint32_t(DM_CALL* UnzDllExecFn)(UnzipRecord* record);

#ifdef __cplusplus
}
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
#ifdef __cplusplus
#define UNZIP_RECORD_ASSERT static_assert
#else
#define UNZIP_RECORD_ASSERT _Static_assert
#endif
UNZIP_RECORD_ASSERT(sizeof(FileSpec) == 72, "FileSpec is 72 bytes");
UNZIP_RECORD_ASSERT(sizeof(FileSpecList) == 144, "FileSpecList is 144 bytes");
UNZIP_RECORD_ASSERT(offsetof(FileSpecList, Entries[1]) == 72, "entry 1 at 72");
UNZIP_RECORD_ASSERT(sizeof(UnzipRecord) == 148, "UnzipRecord is 148 bytes");
UNZIP_RECORD_ASSERT(offsetof(UnzipRecord, PassThrough) == 0, "offset 0");
UNZIP_RECORD_ASSERT(offsetof(UnzipRecord, Reserved4) == 4, "offset 4");
UNZIP_RECORD_ASSERT(offsetof(UnzipRecord, Option8) == 8, "offset 8");
UNZIP_RECORD_ASSERT(offsetof(UnzipRecord, Reserved12) == 12, "offset 12");
UNZIP_RECORD_ASSERT(offsetof(UnzipRecord, Option48) == 48, "offset 48");
UNZIP_RECORD_ASSERT(offsetof(UnzipRecord, Reserved52) == 52, "offset 52");
UNZIP_RECORD_ASSERT(offsetof(UnzipRecord, Option60) == 60, "offset 60");
UNZIP_RECORD_ASSERT(offsetof(UnzipRecord, FileCount) == 64, "offset 64");
UNZIP_RECORD_ASSERT(offsetof(UnzipRecord, ArchivePath) == 68, "offset 68");
UNZIP_RECORD_ASSERT(offsetof(UnzipRecord, FileSpecs) == 72, "offset 72");
UNZIP_RECORD_ASSERT(offsetof(UnzipRecord, Reserved76) == 76, "offset 76");
UNZIP_RECORD_ASSERT(offsetof(UnzipRecord, Option104) == 104, "offset 104");
UNZIP_RECORD_ASSERT(offsetof(UnzipRecord, ExtractDir) == 108, "offset 108");
UNZIP_RECORD_ASSERT(offsetof(UnzipRecord, Reserved112) == 112, "offset 112");
UNZIP_RECORD_ASSERT(offsetof(UnzipRecord, Option144) == 144, "offset 144");
#undef UNZIP_RECORD_ASSERT
#endif

#endif /* UNZIP_RECORD_H */
