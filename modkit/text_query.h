// The two query protocols of the module interface: texts by size query
// (DmGetName, DmGetExts, DmGetAbout) and the DmGetInfo1 record.
#pragma once

#include <cstdint>
#include <string_view>

namespace dmkit {

// Copies text with its zero into buffer when *size >= len + 1; always sets
// *size := len. Returns whether it copied.
bool AnswerTextQuery(std::string_view text, char* buffer, std::uint32_t* size);

enum class RecordQuery { TooSmall, Fill };

// First step of the record query: a null record or one smaller than need
// answers TooSmall (size := need). The caller then checks the mode and fills.
RecordQuery CheckRecordQuery(std::uint32_t need, const void* record, std::uint32_t* size);

}  // namespace dmkit
