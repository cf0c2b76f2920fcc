// The attributes a reader answers, under their native names: "Duration"
// (milliseconds) and "Bitrate" as numbers, "Seekable" as a Boolean, and the
// seven texts. FFmpeg renames some of them as it reads an ASF file (Author
// becomes artist, WM/AlbumTitle album, Description comment, WM/Genre
// genre); the table here maps them back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media_decoder.h"
#include "stated_length.h"
#include "wma_reader.h"

namespace wmareader {

struct Attribute {
    std::u16string name;
    std::int32_t type = wma::kTypeNumber;
    std::optional<std::uint32_t> number;  // kTypeNumber, kTypeBoolean
    std::optional<std::u16string> text;   // kTypeText
    bool present() const { return number.has_value() || text.has_value(); }
};

// Every attribute of the table, in its order, present or not. The duration
// is the one the header states, when it states one.
std::vector<Attribute> ReadAttributes(const ffmedia::MediaDecoder& decoder,
                                      const std::optional<StatedLength>& stated = std::nullopt);

// QueryAttribute's answer for one attribute (see wma_reader.h).
wma::HResult AnswerAttribute(const Attribute& attribute, wma::WideChar* name, std::uint16_t* nameCapacity,
                             std::int32_t* type, std::uint8_t* value, std::uint16_t* valueCapacity);

}  // namespace wmareader
