// Extracting the entries an UnzipRecord names into its extract directory.
#pragma once

#include "unzip_record.h"

namespace unzdll {

// All or nothing as far as the file system lets it: every name is checked and
// found and every file staged before the first one replaces anything. Throws
// UnzipFailure with the Windows error number:
//   kErrorInvalidParameter  a text or the list the record needs is missing;
//   kErrorInvalidName       a name is absolute or has a ".." component;
//   kErrorFileNotFound      no archive, or no entry of that name in it;
//   kErrorInvalidData       the archive or an entry's data is damaged;
//   kErrorPathNotFound      the extract directory is missing;
//   others                  from the file system while writing.
void ExtractEntries(const UnzipRecord& record);

}  // namespace unzdll
