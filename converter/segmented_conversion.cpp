/*
 * Gives each segment a thread, a player and a writer with a file descriptor of its own. The player
 * hands decoded blocks to its writer, which works out the segment's byte position from the first
 * block's format, buffers the data and writes it there. The calling thread meanwhile polls the
 * writers' counters for progress. Once all threads are joined, it flushes what is left in each
 * buffer, checks that the formats agree and writes the header for the total size. One failed
 * segment makes the whole result false.
 */
#include "segmented_conversion.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "sample_time.h"
#include "wav_writer.h"

namespace converter {

namespace {

// How often the calling thread runs the hooks while the segments decode.
constexpr std::chrono::milliseconds kPollPeriod{20};
// Each segment's data goes to the file in pieces of this size.
constexpr std::size_t kWriteChunk = 1 << 20;

// The format of the blocks the output callback hands over.
struct BlockFormat {
    std::int32_t bits = 0;
    std::int32_t channels = 0;
    std::int32_t rate = 0;
    bool operator==(const BlockFormat&) const = default;
};

// The header a module's file output writes for this format and length, and
// so where the data starts.
struct FileLayout {
    outdrv::WavFormat wav;
    bool reserveDs64 = false;
    std::uint32_t headerSize = 0;
};

// The segment writers and WriteHeader both derive the layout here from the block format and the
// length of the whole stream, not of a segment. They must keep passing the same values, or the
// samples would not start where the header ends.
FileLayout LayoutFor(const BlockFormat& format, std::int32_t durationMs) {
    FileLayout layout;
    layout.wav = outdrv::WavFormatFor(static_cast<std::uint32_t>(format.channels),
                                      static_cast<std::uint32_t>(format.rate), static_cast<std::uint32_t>(format.bits));
    layout.reserveDs64 = outdrv::WavWriter().MayOutgrowRiff(
        outdrv::ExpectedDataBytes(static_cast<std::uint32_t>(durationMs), layout.wav));
    layout.headerSize = outdrv::WavWriter::HeaderSizeFor(layout.wav, layout.reserveDs64);
    return layout;
}

// One segment's blocks written at its place in the file. Take runs on the
// module's playback thread; frames() is read by the calling thread.
class SegmentWriter {
public:
    // The file must already exist, since it is opened without O_CREAT. A failed open is noticed at
    // the first block, in Start. The flag is held by reference and has to outlive the writer.
    SegmentWriter(const std::string& path, const Segment& segment, std::int32_t durationMs,
                  const std::atomic<bool>& abandoned)
        : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC)),
          segment_(segment),
          durationMs_(durationMs),
          abandoned_(abandoned) {}
    ~SegmentWriter() {
        if (fd_ >= 0) ::close(fd_);
    }
    SegmentWriter(const SegmentWriter&) = delete;
    SegmentWriter& operator=(const SegmentWriter&) = delete;

    bool Take(const void* data, const BlockFormat& format, std::int32_t size) {
        if (abandoned_.load() || failed_ || size < 0) return false;
        if (!format_ && !Start(format)) return false;
        // The byte offset and the limit were computed from the first block's format, so a block in
        // another format cannot be placed.
        if (!(format == *format_)) return Fail();
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // An end limit that only ends on a block boundary: the rest is the next segment's.
        std::uint64_t take = static_cast<std::uint64_t>(size);
        // For a 10 s segment at 44100 Hz with 4-byte frames the limit is 1764000 bytes. With
        // 1760000 taken, a block of 8192 bytes adds only 4000, and later blocks add nothing.
        if (limitBytes_) take = std::min(take, *limitBytes_ - taken_);
        buffer_.insert(buffer_.end(), bytes, bytes + take);
        taken_ += take;
        frames_.store(taken_ / frameBytes_);
        return buffer_.size() < kWriteChunk || WriteBuffer();
    }
    // Writes out the rest; true when the segment holds all it covers.
    bool Finish() {
        if (!WriteBuffer()) return false;
        return !limitBytes_ || (format_ && taken_ == *limitBytes_);
    }

    std::uint64_t frames() const { return frames_.load(); }
    std::uint32_t rate() const { return rate_.load(); }
    std::uint64_t dataBytes() const { return taken_; }
    const std::optional<BlockFormat>& format() const { return format_; }

private:
    bool Start(const BlockFormat& format) {
        if (fd_ < 0 || format.bits <= 0 || format.channels <= 0 || format.rate <= 0) return Fail();
        format_ = format;
        rate_.store(static_cast<std::uint32_t>(format.rate));
        const FileLayout layout = LayoutFor(format, durationMs_);
        // Take divides by this, so it must not be zero.
        frameBytes_ = layout.wav.blockAlign != 0 ? layout.wav.blockAlign : 1;
        const std::uint64_t framesPerSecond = static_cast<std::uint64_t>(format.rate);
        // A segment starting at second 60, at 44100 Hz with 4-byte frames, begins 10584000 bytes
        // after the header. The 64-bit operands keep long streams from overflowing the product.
        offset_ = layout.headerSize + std::uint64_t{segment_.startSecond} * framesPerSecond * frameBytes_;
        if (segment_.endSecond) {
            limitBytes_ = std::uint64_t{*segment_.endSecond - segment_.startSecond} * framesPerSecond * frameBytes_;
        }
        // The buffer is written out only once it has reached a full chunk, so the last block may
        // overshoot; the extra quarter lets blocks of up to 256 KiB do so without a reallocation.
        buffer_.reserve(kWriteChunk + kWriteChunk / 4);
        return true;
    }
    bool WriteBuffer() {
        if (failed_) return false;
        const std::uint8_t* data = buffer_.data();
        std::size_t left = buffer_.size();
        while (left > 0) {
            // A short write moves the pointer and offset on and the loop writes the remainder. An
            // answer of 0 counts as a failure, which keeps the loop from spinning.
            const ssize_t n = ::pwrite(fd_, data, left, static_cast<off_t>(offset_));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Fail();
            data += n;
            left -= static_cast<std::size_t>(n);
            offset_ += static_cast<std::uint64_t>(n);
        }
        buffer_.clear();
        return true;
    }
    bool Fail() {
        // The failure sticks: later calls of Take and WriteBuffer refuse at once, and so Finish
        // reports it even if the player went on.
        failed_ = true;
        return false;
    }

    int fd_;
    const Segment segment_;
    const std::int32_t durationMs_;
    const std::atomic<bool>& abandoned_;
    std::optional<BlockFormat> format_;
    std::uint32_t frameBytes_ = 1;
    std::uint64_t offset_ = 0;
    std::optional<std::uint64_t> limitBytes_;
    // Not atomic, unlike frames_: the calling thread reads it through dataBytes() only after
    // joining the playing thread.
    std::uint64_t taken_ = 0;
    std::vector<std::uint8_t> buffer_;
    bool failed_ = false;
    std::atomic<std::uint64_t> frames_{0};
    std::atomic<std::uint32_t> rate_{0};
};

// Plays one segment with an instance of its own; the module's error code,
// 0 when the segment reached its end.
std::int32_t PlaySegment(const std::string& module, const std::string& input, const Segment& segment,
                         SegmentWriter& writer) {
    // This runs as the body of a thread, where an escaping exception would end the program, so
    // each one becomes an error code.
    try {
        player::TVxPlayer player(nullptr);
        PrepareFileConversion(player);
        player.SetOutputMode(omCallback);
        player.OnOutputInit = [](player::TVxPlayer&, bool& success) { success = true; };
        player.OnOutputDone = [](player::TVxPlayer&, bool& success) { success = true; };
        player.OnOutput = [&writer](player::TVxPlayer&, void* data, std::int32_t bits, std::int32_t channels,
                                    std::int32_t rate, std::int32_t size, bool& success) {
            success = writer.Take(data, {bits, channels, rate}, size);
        };
        player.SetPathToDLL(module);
        player.LoadModule();
        player.SetInputName(input);
        player.Open();
        player.InitStream();
        if (player.GetPlayerMode() != pmReady) return errInput;
        player.SetStartPos(static_cast<std::int32_t>(segment.startSecond * 1000));
        // For segments 0 to 30 and 30 to the end, the first passes 0 and 30000, the second 30000
        // and 0, the 0 standing in for the absent end.
        player.SetEndPos(segment.endSecond ? static_cast<std::int32_t>(*segment.endSecond * 1000) : 0);
        const std::int32_t code = PlayToEnd(player, {});
        player.UnloadModule();
        return code;
    } catch (const player::TVxaException& e) {
        // A code that is not positive is replaced by -1, so that an exception can never pass for
        // the 0 of a finished segment.
        return e.ErrorCode() > 0 ? e.ErrorCode() : -1;
    } catch (...) {
        return -1;
    }
}

// The header, written last, with the sizes of all the segments' data.
bool WriteHeader(const std::string& path, const BlockFormat& format, std::int32_t durationMs,
                 std::uint64_t dataBytes) {
    const FileLayout layout = LayoutFor(format, durationMs);
    outdrv::WavWriter writer;
    // The samples are already in place, so the writer is told to skip over them. If its header had
    // another size than the one the segments' offsets were built on, the data would be misplaced,
    // hence the comparison.
    return writer.Open(::open(path.c_str(), O_WRONLY | O_CLOEXEC), layout.wav, true, layout.reserveDs64) &&
           writer.headerSize() == layout.headerSize && writer.SkipData(dataBytes) && writer.Finish();
}

}  // namespace

bool ConvertInSegments(const std::string& module, const std::string& input, std::int32_t durationMs,
                       const std::vector<Segment>& segments, const std::string& path, const ConversionHooks& hooks) {
    std::atomic<bool> abandoned{false};
    std::atomic<std::size_t> running{segments.size()};
    std::vector<std::unique_ptr<SegmentWriter>> writers;
    // Each thread writes only its own element, so no lock is needed; the values are read after the
    // joins.
    std::vector<std::int32_t> codes(segments.size(), -1);
    // All writers exist before the first thread starts, so the vector no longer grows while
    // threads and the progress loop use it.
    for (const Segment& segment : segments) {
        writers.push_back(std::make_unique<SegmentWriter>(path, segment, durationMs, abandoned));
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        threads.emplace_back([&, i] {
            codes[i] = PlaySegment(module, input, segments[i], *writers[i]);
            // The file is converted in one piece after all: the others need not go on.
            if (codes[i] != 0) abandoned.store(true);
            --running;
        });
    }
    while (running.load() > 0) {
        if (hooks.processMessages) hooks.processMessages();
        if (hooks.progress) {
            // The sum over all segments stands for progress through the whole stream: two segments
            // with 441000 frames each at 44100 Hz make 20 s.
            std::uint64_t frames = 0;
            for (const auto& writer : writers) frames += writer->frames();
            const std::uint32_t rate = writers.front()->rate();
            hooks.progress(static_cast<std::int32_t>(platform::MsAtFrame(frames, rate)), durationMs);
        }
        std::this_thread::sleep_for(kPollPeriod);
    }
    // The counter drops just before a thread ends, so the joins are still needed before the codes
    // and the writers' plain fields are read.
    for (auto& thread : threads) thread.join();

    std::optional<BlockFormat> format;
    std::uint64_t dataBytes = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (codes[i] != 0 || !writers[i]->Finish()) return false;
        const auto& own = writers[i]->format();
        if (own && format && !(*own == *format)) return false;
        if (!format) format = own;
        dataBytes += writers[i]->dataBytes();
    }
    // No format means that no segment delivered a block, and then there is nothing to write a
    // header for.
    return format && WriteHeader(path, *format, durationMs, dataBytes);
}

}  // namespace converter
