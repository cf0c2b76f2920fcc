/*
 * Answers size queries: the caller's size goes in as capacity and comes back as the length or size
 * needed.
 */
#include "text_query.h"

#include <cstring>

namespace dmkit {

bool AnswerTextQuery(std::string_view text, char* buffer, std::uint32_t* size) {
    if (size == nullptr) return false;
    const auto len = static_cast<std::uint32_t>(text.size());
    // Text of 5 bytes needs room for 6, yet 5 is reported, without the zero.
    const bool fits = buffer != nullptr && *size >= len + 1;
    if (fits) {
        std::memcpy(buffer, text.data(), len);
        buffer[len] = '\0';
    }
    *size = len;
    return fits;
}

RecordQuery CheckRecordQuery(std::uint32_t need, const void* record, std::uint32_t* size) {
    if (size == nullptr) return RecordQuery::TooSmall;
    const bool small = record == nullptr || *size < need;
    *size = need;
    return small ? RecordQuery::TooSmall : RecordQuery::Fill;
}

}  // namespace dmkit
