/*
 * Picks dmplay's status lines out of raw terminal output and turns the position they show into
 * milliseconds. StatusLines does the searching and asks PositionOf which pieces are status lines;
 * the two functions for the last line build on both.
 */
#include "status_output.h"

#include <regex>

namespace dmplay_testing {

namespace {

const std::string kRedraw = "\r\033[K";

}  // namespace

std::vector<std::string> StatusLines(const std::string& output) {
    std::vector<std::string> lines;
    // Each search starts behind the previous marker, which the loop body steps over.
    for (std::size_t at = output.find(kRedraw); at != std::string::npos; at = output.find(kRedraw, at)) {
        at += kRedraw.size();
        // A line ends at the next control sequence or line break, or where the output stops.
        const std::size_t end = output.find_first_of("\r\n\033", at);
        std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // A redraw that only erases, or is followed by other text, shows no position and is
        // dropped.
        if (PositionOf(line)) lines.push_back(std::move(line));
    }
    return lines;
}

std::string LastStatus(const std::string& output) {
    const auto lines = StatusLines(output);
    return lines.empty() ? std::string() : lines.back();
}

std::optional<std::int32_t> PositionOf(const std::string& statusLine) {
    // The " / " at the end keeps the duration from being taken for the position.
    static const std::regex position(R"((\d+):(\d\d)\.(\d) / )");
    std::smatch match;
    if (!std::regex_search(statusLine, match, position)) return std::nullopt;
    // "1:05.0 / " gives (60 + 5) * 1000 + 0 = 65000.
    return (std::stoi(match[1]) * 60 + std::stoi(match[2])) * 1000 + std::stoi(match[3]) * 100;
}

std::int32_t LastPosition(const std::string& output) {
    const std::string line = LastStatus(output);
    // -1 lies below every real position, so a wait for "at least 0" holds only once a line is
    // drawn.
    return line.empty() ? -1 : PositionOf(line).value_or(-1);
}

}  // namespace dmplay_testing
