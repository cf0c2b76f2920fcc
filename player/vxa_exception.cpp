/*
 * Turns an error code into exception text: the constructor passes the code to MessageFor, which
 * picks a table row or composes a text.
 */
#include "vxa_exception.h"

#include <string>

namespace player {

// The code is the row index, so reordering rows changes what codes mean. A missing row still
// compiles and leaves a null pointer at the end.
const std::array<const char*, kErrorMessageCount> ErrorMessages = {
    "No error",
    "Requested operation is not implemented in the decoder",
    "Incorrect decoder mode",
    "Internal decoder error",
    "Invalid object handle passed to decoder",
    "Input stream failure",
    "Output device failure",
    "Not enough memory to perform an operation",
    "Decoder failed to allocate resources",
    "One of callback functions needed to perform an operation not defined",
    "Failed to load or initialize decoder module",
    "Module not initialized",
};

namespace {

std::string MessageFor(std::uint8_t code) {
    if (code < ErrorMessages.size()) return ErrorMessages[code];
    // Code 12 is the first to land here, giving "Unknown decoder error 12".
    return "Unknown decoder error " + std::to_string(code);
}

}  // namespace

TVxaException::TVxaException(std::uint8_t code) : std::runtime_error(MessageFor(code)), errorCode_(code) {}

}  // namespace player
