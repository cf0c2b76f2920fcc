/*
 * Connects a player to standard input and output through callbacks. On the input side they read
 * the descriptor directly and offer seeking and a size only for a regular file small enough for
 * 32-bit positions. On the output side the first block fixes the format and opens the WAV writer,
 * later blocks are appended, and Finish completes the file. The first output problem is kept as
 * text and makes Finish answer false.
 */
#include "standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>

namespace converter {

namespace {

// A regular file read or written from its start: the only kind of standard
// stream whose offsets mean what a WAV header or a module's seek needs.
bool IsFileAtItsStart(int fd) {
    struct stat info {};
    // In append mode every write lands at the end of the file whatever the offset, so a header
    // could not be rewritten in place; such a stream counts as not seekable.
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::lseek(fd, 0, SEEK_CUR) == 0 &&
           (::fcntl(fd, F_GETFL) & O_APPEND) == 0;
}

std::string SystemReason(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

bool IsStandardInput(const std::string& name) { return name == kStandardInputName; }

bool StandardInputCanSeek() {
    struct stat info {};
    // The callbacks carry sizes and positions as 32-bit signed numbers, so a larger file is
    // treated like a pipe.
    return ::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= INT32_MAX;
}

void ReadFromStandardInput(player::TVxPlayer& player) {
    player.SetInputMode(imCallback);
    player.OnInputOpen = [](player::TVxPlayer&, std::int32_t& userData, bool& canSetPos, bool& success) {
        userData = STDIN_FILENO;
        // Each module that tries the file reads it from its start.
        canSetPos = StandardInputCanSeek() && ::lseek(STDIN_FILENO, 0, SEEK_SET) == 0;
        success = true;
    };
    player.OnInputClose = [](player::TVxPlayer&, std::int32_t, bool& success) { success = true; };
    player.OnInputGetSize = [](player::TVxPlayer&, std::int32_t, std::int32_t& size, bool& success) {
        // A pipe has no size: -1, and the module reads to its end.
        struct stat info {};
        success = true;
        size = StandardInputCanSeek() && ::fstat(STDIN_FILENO, &info) == 0 ? static_cast<std::int32_t>(info.st_size) : -1;
    };
    player.OnInputSeek = [](player::TVxPlayer&, std::int32_t, std::int32_t& newPos, std::int32_t mode, bool& success) {
        // Mode 0 moves to newPos; any other mode moves nothing and only answers the current
        // position. On a pipe lseek fails and so does the callback.
        const off_t at = mode == 0 ? ::lseek(STDIN_FILENO, newPos, SEEK_SET) : ::lseek(STDIN_FILENO, 0, SEEK_CUR);
        success = at >= 0 && at <= INT32_MAX;
        if (success) newPos = static_cast<std::int32_t>(at);
    };
    player.OnInputRead = [](player::TVxPlayer&, std::int32_t, void* buffer, std::int32_t toRead, std::int32_t& bytesRead,
                            bool& success) {
        ssize_t got;
        do {
            // A negative request becomes a read of 0 bytes instead of a huge unsigned size.
            // Reaching the end of the input is a success with 0 bytes read.
            got = ::read(STDIN_FILENO, buffer, static_cast<std::size_t>(toRead > 0 ? toRead : 0));
        } while (got < 0 && errno == EINTR);
        success = got >= 0;
        bytesRead = success ? static_cast<std::int32_t>(got) : 0;
    };
}

StandardOutputWav::StandardOutputWav(player::TVxPlayer& player) {
    player.SetOutputMode(omCallback);
    player.OnOutputInit = [](player::TVxPlayer&, bool& success) { success = true; };
    player.OnOutputDone = [](player::TVxPlayer&, bool& success) { success = true; };
    // The callback holds this object's address, so the object must stay in place for as long as
    // the player may deliver output.
    player.OnOutput = [this](player::TVxPlayer&, void* data, std::int32_t bits, std::int32_t channels,
                             std::int32_t rate, std::int32_t size, bool& success) {
        success = Write(data, bits, channels, rate, size);
    };
}

bool StandardOutputWav::Write(const void* data, std::int32_t bits, std::int32_t channels, std::int32_t rate,
                              std::int32_t size) {
    if (size < 0) return false;
    if (!opened_) {
        opened_ = true;
        format_ = outdrv::WavFormatFor(static_cast<std::uint32_t>(channels), static_cast<std::uint32_t>(rate),
                                       static_cast<std::uint32_t>(bits));
        const bool seekable = IsFileAtItsStart(STDOUT_FILENO);
        // A negative duration means that the length is not known, and the size estimate is then
        // made without one.
        const auto lengthMs = durationMs_ >= 0 ? std::optional<std::uint32_t>(durationMs_) : std::nullopt;
        const bool reserveDs64 = seekable && writer_.MayOutgrowRiff(outdrv::ExpectedDataBytes(lengthMs, format_));
        // A copy of the descriptor: the writer closes its own at the end.
        if (!writer_.Open(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0), format_, seekable, reserveDs64)) {
            problem_ = SystemReason(errno);
            return false;
        }
    }
    if (writer_.Append(static_cast<const std::uint8_t*>(data), static_cast<std::uint32_t>(size))) return true;
    problem_ = SystemReason(errno);
    return false;
}

bool StandardOutputWav::Finish() {
    // The writer is opened by the first block, so without one there is no file to complete.
    if (!opened_) {
        problem_ = "no audio reached it";
        return false;
    }
    // The writer may finish well even though an earlier block failed, so a recorded problem still
    // makes the answer false. The next line keeps that first reason from being overwritten.
    if (writer_.Finish()) return problem_.empty();
    if (problem_.empty()) problem_ = SystemReason(errno);
    return false;
}

double StandardOutputWav::Seconds() const {
    const double bytesPerSecond = static_cast<double>(format_.blockAlign) * format_.samplesPerSecond;
    // 1764000 bytes at 4 bytes a frame and 44100 frames a second are 10 s; the test avoids a
    // division by zero.
    return bytesPerSecond > 0 ? static_cast<double>(writer_.dataBytes()) / bytesPerSecond : 0.0;
}

}  // namespace converter
