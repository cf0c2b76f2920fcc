// The converter's read-back of a finished WAV file: the headers the file
// output writes (plain, extensible, with room kept for 64-bit sizes, RF64)
// are complete files; files a failed write left behind are not.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "temp_dir.h"
#include "wav_file.h"
#include "wav_writer.h"
#include "written_wav.h"

using testing_support::Bytes;

namespace {

// The cases below fill this by position, so the order of the fields matters.
struct Written {
    std::uint32_t channels, rate, bits;
    bool reserveDs64;
    std::uint64_t maxSize32;  // lowered: the file becomes RF64
    std::size_t dataBytes;
};

// Returns the bytes on disk after Finish, so a case can damage a copy and write it back. The
// checks are EXPECT because ASSERT needs a function that returns void.
Bytes WriteWav(const std::string& path, const Written& w) {
    outdrv::WavWriter writer(w.maxSize32);
    EXPECT_TRUE(writer.Open(path, outdrv::WavFormatFor(w.channels, w.rate, w.bits), w.reserveDs64));
    const Bytes pcm = testing_support::PatternBytes(w.dataBytes);
    EXPECT_TRUE(writer.Append(pcm.data(), static_cast<std::uint32_t>(pcm.size())));
    EXPECT_TRUE(writer.Finish());
    return testing_support::ReadFile(path);
}

// Lowest byte first: 1000 (0x3E8) is stored as E8 03 00 00. at() throws if the offset lies past
// the end, so a wrong offset cannot write outside the buffer.
void PutLe32At(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(WrittenWav, TellsCompleteFilesFromBrokenOnes) {
    constexpr auto kFull = outdrv::WavWriter::kMaxSize32;
    const Written stereo{2, 44100, 16, false, kFull, 4000};
    // A frame is 6 channels x 3 bytes = 18 bytes, so this is 500 frames, 9000 bytes. At 48000
    // frames a second that gives the 864000 bytes per second expected below.
    const Written surround{6, 48000, 24, false, kFull, 18 * 500};
    const Written roomy{2, 44100, 16, true, kFull, 4000};
    // 4001 bytes exceed the lowered limit of 1000, which gives an RF64 file without gigabytes of
    // data. The odd count shows that the exact size is read back, not one rounded to a whole frame
    // or an even number.
    const Written rf64{2, 44100, 16, true, 1000, 4001};
    struct Case {
        const char* name;
        Written written;
        std::function<void(Bytes&)> damage;  // none: the file as written
        // Empty means the read-back must refuse the file; bytesPerSecond is then not compared.
        std::optional<std::uint64_t> dataBytes;
        std::uint32_t bytesPerSecond;
    };
    const Case cases[] = {
        {"plain", stereo, nullptr, 4000, 176400},
        {"extensible 5.1 24-bit", surround, nullptr, 9000, 864000},
        {"room kept for 64-bit sizes", roomy, nullptr, 4000, 176400},
        {"RF64", rf64, nullptr, 4001, 176400},
        {"sizes never patched", stereo, [](Bytes& f) {
             // Offset 4 holds the RIFF size and offset 42 the data size: 12 bytes of RIFF header,
             // 8 + 18 of fmt chunk, then 4 for the "data" tag.
             PutLe32At(f, 4, 0);
             PutLe32At(f, 42, 0);
         }, std::nullopt, 0},
        {"cut off after the header", stereo, [](Bytes& f) { f.resize(2000); }, std::nullopt, 0},
        {"RF64 cut off", rf64, [](Bytes& f) { f.resize(2000); }, std::nullopt, 0},
        {"RF64 without its ds64 chunk", rf64, [](Bytes& f) { f[12] = 'J'; }, std::nullopt, 0},
        {"RF64 with a 32-bit RIFF size", rf64, [](Bytes& f) { PutLe32At(f, 4, static_cast<std::uint32_t>(f.size() - 8)); },
         std::nullopt, 0},
        {"RF64 data past the file", rf64, [](Bytes& f) { PutLe32At(f, 28, 9000); }, std::nullopt, 0},
        {"neither RIFF nor RF64", stereo, [](Bytes& f) { f[0] = 'X'; }, std::nullopt, 0},
    };
    testing_support::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("out.wav");
        Bytes file = WriteWav(path, c.written);
        if (c.damage) {
            c.damage(file);
            testing_support::WriteFile(path, file);
        }
        const auto read = converter::ReadWrittenWav(path);
        // Must be ASSERT: the lines below dereference both optionals, which is valid only when
        // they agree on having a value.
        ASSERT_EQ(read.has_value(), c.dataBytes.has_value());
        if (!read) continue;
        EXPECT_EQ(read->dataBytes, *c.dataBytes);
        EXPECT_EQ(read->bytesPerSecond, c.bytesPerSecond);
    }
}

}  // namespace
