// Reading dmplay's status line back from what it wrote to the terminal: each
// redraw is "\r\033[K" followed by the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dmplay_testing {

// Every status line drawn, in order.
std::vector<std::string> StatusLines(const std::string& output);
// The last one; empty when none was drawn.
std::string LastStatus(const std::string& output);
// The position a status line shows ("0:03.4 / ..."), in milliseconds.
std::optional<std::int32_t> PositionOf(const std::string& statusLine);
// The position of the last status line; -1 when there is none.
std::int32_t LastPosition(const std::string& output);

}  // namespace dmplay_testing
