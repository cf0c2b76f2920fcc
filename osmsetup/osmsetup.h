/*
 * osmsetup.h - the script installer's one export.
 *
 * ScrInstall installs the game script modules of the two Thief games. It
 * takes from SourceDir the archive "ThiefScripts.zip" and the unzip library
 * "UnzDll.dll", loads the library from there and has it extract
 *   "thief1\convict.osm"                      into Thief1Dir,
 *   "thief2\convict.osm" and "thief2\gen.osm" into Thief2Dir,
 * skipping a game whose directory is null, missing or no directory.
 * PassThrough reaches the unzip library unchanged (UnzipRecord.PassThrough).
 *
 * Result: 2 when SourceDir is null or no directory or lacks either file,
 * without loading anything. Otherwise the thread's last error at the end of
 * the call (platform/last_error), 0 when nothing failed: the loader's number
 * when the library cannot be loaded or lacks UnzDllExec (platform/load_error.h),
 * else what the unzip library left. The last error is cleared before the
 * library is loaded, so an error left from earlier work is not reported.
 *
 * Holds no state between calls; strings stay the caller's.
 */
#ifndef OSMSETUP_H
#define OSMSETUP_H

#include <stdint.h>

#include "dmod.h" /* DM_CALL */

#ifdef __cplusplus
extern "C" {
#endif

DM_EXPORT_ATTR uint32_t DM_CALL ScrInstall(uint32_t PassThrough, const char* SourceDir, const char* Thief1Dir,
                                           const char* Thief2Dir);

typedef uint32_t(DM_CALL* ScrInstallFn)(uint32_t PassThrough, const char* SourceDir, const char* Thief1Dir,
                                        const char* Thief2Dir);

#ifdef __cplusplus
}
#endif

#endif /* OSMSETUP_H */
