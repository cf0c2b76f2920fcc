// The genre names that ID3v1 numbers (and ID3v2.3 "(n)" references) stand for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mp3dec {

// The name of genre number n; nothing for a number without one (255: none).
std::optional<std::string_view> Id3GenreName(unsigned n);

// An ID3v2 genre text with its number references ("(17)", "(17)Rock", "17")
// turned into names; other text as it is.
std::string ResolveId3Genre(std::string_view text);

}  // namespace mp3dec
