// A file written through a fixed buffer: appends go to the buffer, which is
// written out when full and on Flush. Every system call is checked; the first
// failure sticks, so nothing after it is reported as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace outdrv {

class BufferedFile {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    BufferedFile() = default;
    ~BufferedFile();  // closes without flushing: an unfinished file is left as it stands
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // Creates the file, or truncates an existing one.
    bool Create(const std::string& path);
    // Takes over an open descriptor (closed by Close); fd < 0 is a failure.
    bool Adopt(int fd);
    bool Append(const void* data, std::size_t size);
    bool Flush();
    // Moves where the next appends go (the file grows there); call after Flush.
    bool MoveTo(std::uint64_t offset);
    // Overwrites bytes already on disk; call after Flush.
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    // After a failure: how many bytes the file holds, and an overwrite of
    // some of them (which a full disk still takes). The failure stays.
    std::optional<std::uint64_t> SizeOnDisk() const;
    bool PatchAfterFailure(std::uint64_t offset, const void* data, std::size_t size);
    // Closes the file in any case; false when it failed or had failed before.
    bool Close();

    bool failed() const { return failed_; }

private:
    // Writes all of data at offset, or at the end of what was written when
    // offset < 0; a failure sticks.
    bool WriteOut(const std::uint8_t* data, std::size_t size, std::int64_t offset);
    bool WriteAll(const std::uint8_t* data, std::size_t size, std::int64_t offset) const;

    int fd_ = -1;
    bool failed_ = false;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace outdrv
