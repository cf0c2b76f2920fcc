// The player's one exception: a module or player error code and its fixed
// message. ErrorMessages is the project's only code-to-text table.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>

namespace player {

inline constexpr std::size_t kErrorMessageCount = 12;
extern const std::array<const char*, kErrorMessageCount> ErrorMessages;

// The message is row ErrorCode of ErrorMessages; a code outside the table
// (a module may report any value, -1 arrives as 255) gets a text naming it.
class TVxaException : public std::runtime_error {
public:
    explicit TVxaException(std::uint8_t code);

    std::uint8_t ErrorCode() const { return errorCode_; }

private:
    std::uint8_t errorCode_;
};

}  // namespace player
