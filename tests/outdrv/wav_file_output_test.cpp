// File output byte by byte: header fields, sizes patched at close, the pad
// byte after odd data, truncation of an old file, open and write failures
// (a full device), and the pause per block.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "driver_fixture.h"
#include "wav_file.h"
#include "wav_writer.h"

using namespace outdrv_test;
using testing_support::PatternBytes;
using testing_support::PutLe16;
using testing_support::PutLe32;
using testing_support::Le16At;
using testing_support::Le32At;
using testing_support::ReadFile;


namespace {
std::uint64_t Le64At(const Bytes& b, std::size_t at) {
    return Le32At(b, at) | static_cast<std::uint64_t>(Le32At(b, at + 4)) << 32;
}


struct ExpectedFmt {
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint32_t averageBytesPerSecond;
    std::uint16_t blockAlign;
    std::uint16_t bits;
};

void PutId(Bytes& out, const char* id) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(id[i]));
}

// The whole file as it must stand after close.
Bytes ExpectedFile(const ExpectedFmt& f, const Bytes& pcm) {
    const bool odd = pcm.size() % 2 != 0;
    Bytes out;
    PutId(out, "RIFF");
    PutLe32(out, static_cast<std::uint32_t>(38 + pcm.size() + (odd ? 1 : 0)));
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    PutLe32(out, 18);
    PutLe16(out, 1);
    PutLe16(out, f.channels);
    PutLe32(out, f.rate);
    PutLe32(out, f.averageBytesPerSecond);
    PutLe16(out, f.blockAlign);
    PutLe16(out, f.bits);
    PutLe16(out, 0);
    PutId(out, "data");
    PutLe32(out, static_cast<std::uint32_t>(pcm.size()));
    out.insert(out.end(), pcm.begin(), pcm.end());
    if (odd) out.push_back(0);
    return out;
}

std::vector<Bytes> Blocks(const Bytes& pcm, std::size_t blockSize) {
    std::vector<Bytes> blocks;
    for (std::size_t at = 0; at < pcm.size(); at += blockSize)
        blocks.emplace_back(pcm.begin() + at, pcm.begin() + std::min(pcm.size(), at + blockSize));
    return blocks;
}

using FileOutput = DriverTest;

TEST_F(FileOutput, WritesTheLayoutByteForByte) {
    struct Case {
        const char* name;
        std::uint32_t channels, rate, bits;
        std::size_t pcmBytes;
        ExpectedFmt fmt;
    };
    const Case cases[] = {
        {"16-bit stereo, even data", 2, 44100, 16, 16384 + 100, {2, 44100, 176400, 4, 16}},
        {"odd data gets a pad byte", 2, 44100, 16, 16384 + 101, {2, 44100, 176400, 4, 16}},
        {"empty stream", 2, 44100, 16, 0, {2, 44100, 176400, 4, 16}},
        {"rate above 44100 unchanged", 2, 96000, 16, 4000, {2, 96000, 384000, 4, 16}},
        {"8-bit mono", 1, 22050, 8, 777, {1, 22050, 22050, 1, 8}},
        {"many blocks across buffer flushes", 2, 44100, 16, 20 * 16384 + 1, {2, 44100, 176400, 4, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.Channels = c.channels;
        settings.SampleRate = c.rate;
        settings.Bits = c.bits;
        ToFile(std::string(c.name) + ".wav");
        const Bytes pcm = PatternBytes(c.pcmBytes, static_cast<std::uint32_t>(c.pcmBytes));
        Play(Blocks(pcm, 16384));
        EXPECT_EQ(ReadFile(*settings.OutputName), ExpectedFile(c.fmt, pcm));
        EXPECT_EQ(lastError.load(), errNone);
    }
}

TEST_F(FileOutput, EmptyStreamIs46BytesWithRiffSize38) {
    ToFile();
    Play({});
    const Bytes file = ReadFile(*settings.OutputName);
    ASSERT_EQ(file.size(), 46u);
    EXPECT_EQ(testing_support::Le32At(file, 4), 38u);
    EXPECT_EQ(testing_support::Le32At(file, 42), 0u);
}

TEST_F(FileOutput, NewPlaybackTruncatesAnOldFile) {
    ToFile();
    testing_support::WriteFile(*settings.OutputName, Bytes(100000, 0xEE));
    const Bytes pcm = PatternBytes(10);
    Play({pcm});
    EXPECT_EQ(ReadFile(*settings.OutputName), ExpectedFile({2, 44100, 176400, 4, 16}, pcm));
}

TEST_F(FileOutput, OpenOnlyWhileTheFileIsOpen) {
    ToFile();
    EXPECT_FALSE(driver.isOpen());
    driver.OpenOutput();
    EXPECT_TRUE(driver.isOpen());
    EXPECT_EQ(driver.outMode(), omFile);
    driver.CloseOutput();
    EXPECT_FALSE(driver.isOpen());
}

TEST_F(FileOutput, FileThatCannotBeCreatedFailsTheOpen) {
    struct Case {
        const char* name;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"no output name", std::nullopt},
        {"empty name", std::string()},
        {"missing folder", dir.File("no/such/folder/out.wav")},
        {"a folder", dir.path().string()},
    };
    AttachHost();
    settings.UseOutCB.store(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lastError.store(errNone);
        settings.OutputMode = omFile;
        settings.OutputName = c.path;
        EXPECT_EQ(ThrownCode([&] { driver.OpenOutput(); }), errOutput);
        EXPECT_EQ(lastError.load(), errOutput);
        EXPECT_FALSE(driver.isOpen());
    }
    EXPECT_TRUE(host.Events().empty()) << "no start notice for an output that did not open";
}

// A device that takes no byte stands for a full disk: the loss is reported,
// whether it shows while writing (a long stream) or only when the file is
// finished (a stream that fits the buffer).
TEST_F(FileOutput, FullDiskEndsWithErrOutput) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    settings.OutputMode = omFile;

    settings.OutputName = "/dev/full";
    driver.OpenOutput();
    const Bytes block = PatternBytes(16384);
    std::int32_t code = errNone;
    for (int i = 0; i < 64 && code == errNone; ++i)
        code = ThrownCode([&] { driver.WriteOutput(block.data(), 16384); });
    EXPECT_EQ(code, errOutput) << "writes to a full disk reported as success";
    EXPECT_EQ(ThrownCode([&] { driver.WriteOutput(block.data(), 16384); }), errOutput)
        << "a write after a lost one must fail too";
    EXPECT_EQ(lastError.load(), errOutput);
    lastError.store(errNone);
    driver.CloseOutput();  // never throws
    EXPECT_EQ(lastError.load(), errOutput);

    lastError.store(errNone);
    driver.OpenOutput();
    driver.WriteOutput(block.data(), 100);
    driver.CloseOutput();
    EXPECT_EQ(lastError.load(), errOutput) << "a file that could not be finished reported as success";
}

// A file size limit stands for a disk that fills: writes past it fail
// (SIGXFSZ ignored) while the bytes already in the file can still be
// overwritten, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

// After the disk filled, the header describes the whole frames that reached
// the file, so that what was written plays; the loss is still errOutput.
TEST_F(FileOutput, AFullDiskLeavesAHeaderForWhatReachedTheFile) {
    struct Case {
        const char* name;
        std::uint32_t channels, bits;
        bool lengthKnown;
        std::uint32_t header;
        std::uint64_t room;  // bytes the file may grow to
        std::uint32_t dataSize, riffSize;
    };
    const Case cases[] = {
        {"16-bit stereo, full mid-frame", 2, 16, true, 46, 46 + 100003, 100000, 38 + 100000},
        {"8-bit mono, odd data without a pad byte", 1, 8, true, 46, 46 + 1001, 1001, 38 + 1001},
        {"24-bit stereo, full mid-frame", 2, 24, true, 68, 68 + 70000, 69996, 60 + 69996},
        {"room kept for 64-bit sizes, full mid-frame", 2, 16, false, 82, 82 + 100003, 100000, 74 + 100000},
        {"full within the header", 2, 16, true, 46, 30, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.Channels = c.channels;
        settings.Bits = c.bits;
        if (!c.lengthKnown) settings.LengthMs.reset();
        ToFile();
        lastError.store(errNone);
        const Bytes pcm = PatternBytes(10 * 16384, 5);
        {
            FileSizeLimit limit(c.room);
            if (ThrownCode([&] { driver.OpenOutput(); }) == errNone) {
                for (const auto& block : Blocks(pcm, 16384)) {
                    if (ThrownCode([&] { driver.WriteOutput(block.data(), 16384); }) != errNone) break;
                }
                driver.CloseOutput();
            }
        }
        EXPECT_EQ(lastError.load(), errOutput);
        const Bytes file = ReadFile(*settings.OutputName);
        ASSERT_EQ(file.size(), std::min<std::uint64_t>(c.room, c.header + pcm.size()));
        if (file.size() < c.header) continue;
        EXPECT_EQ(Le32At(file, c.header - 4), c.dataSize);
        EXPECT_EQ(Le32At(file, 4), c.riffSize);
        EXPECT_TRUE(std::equal(file.begin() + c.header, file.begin() + c.header + c.dataSize, pcm.begin()));
    }
}

// Without room for 64-bit sizes the writer refuses a block that would make
// the header's sizes wrap, and the file stays valid up to the last block it
// took. (The limit is lowered to 100 for the test.)
TEST(WavWriter, RefusesDataTheSizesCannotCount) {
    testing_support::TempDir dir;
    outdrv::WavWriter writer(100);
    ASSERT_TRUE(writer.Open(dir.File("out.wav"), outdrv::WavFormatFor(2, 44100, 16)));
    const Bytes pcm = PatternBytes(61);
    ASSERT_TRUE(writer.Append(pcm.data(), 61));
    EXPECT_FALSE(writer.Append(pcm.data(), 61));
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(ReadFile(dir.File("out.wav")), ExpectedFile({2, 44100, 176400, 4, 16}, pcm));
}

// The format chunk by stream format: plain PCM for mono and stereo of 8 and
// 16 bits, WAVE_FORMAT_EXTENSIBLE (integer PCM, valid bits, the speakers
// decoders put that many channels on) for more channels or bits.
TEST(WavWriter, ExtensibleHeaderForMoreThanTwoChannelsOr16Bits) {
    struct Case {
        const char* name;
        std::uint32_t channels, rate, bits;
        bool extensible;
        std::uint32_t byteRate;
        std::uint16_t blockAlign, storedBits;
        std::uint32_t mask;
    };
    const Case cases[] = {
        {"mono 8-bit", 1, 8000, 8, false, 8000, 1, 8, 0},
        {"stereo 16-bit", 2, 44100, 16, false, 176400, 4, 16, 0},
        {"mono 24-bit", 1, 48000, 24, true, 144000, 3, 24, 0x4},
        {"stereo 32-bit", 2, 44100, 32, true, 352800, 8, 32, 0x3},
        {"3.0 16-bit", 3, 44100, 16, true, 264600, 6, 16, 0x7},
        {"quad 16-bit", 4, 44100, 16, true, 352800, 8, 16, 0x33},
        {"5.0 16-bit", 5, 44100, 16, true, 441000, 10, 16, 0x37},
        {"5.1 24-bit", 6, 48000, 24, true, 864000, 18, 24, 0x3F},
        {"6.1 16-bit", 7, 48000, 16, true, 672000, 14, 16, 0x70F},
        {"7.1 16-bit", 8, 48000, 16, true, 768000, 16, 16, 0x63F},
        {"10 channels: no speakers", 10, 48000, 16, true, 960000, 20, 16, 0},
        {"20 bits in 3 bytes", 2, 48000, 20, true, 288000, 6, 24, 0x3},
    };
    testing_support::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outdrv::WavWriter writer;
        ASSERT_TRUE(writer.Open(dir.File("out.wav"), outdrv::WavFormatFor(c.channels, c.rate, c.bits)));
        const Bytes pcm = PatternBytes(c.blockAlign * 10u);
        ASSERT_TRUE(writer.Append(pcm.data(), static_cast<std::uint32_t>(pcm.size())));
        ASSERT_TRUE(writer.Finish());
        const Bytes file = ReadFile(dir.File("out.wav"));
        const std::size_t header = c.extensible ? 68 : 46;
        ASSERT_EQ(file.size(), header + pcm.size());
        EXPECT_EQ(Le32At(file, 4), file.size() - 8);
        EXPECT_EQ(Le32At(file, 16), c.extensible ? 40u : 18u);
        EXPECT_EQ(Le16At(file, 20), c.extensible ? 0xFFFE : 1);
        EXPECT_EQ(Le16At(file, 22), c.channels);
        EXPECT_EQ(Le32At(file, 24), c.rate);
        EXPECT_EQ(Le32At(file, 28), c.byteRate);
        EXPECT_EQ(Le16At(file, 32), c.blockAlign);
        EXPECT_EQ(Le16At(file, 34), c.storedBits);
        EXPECT_EQ(Le32At(file, header - 4), pcm.size());
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), file.begin() + static_cast<std::ptrdiff_t>(header)));
        if (!c.extensible) continue;
        EXPECT_EQ(Le16At(file, 36), 22) << "extension size";
        EXPECT_EQ(Le16At(file, 38), c.bits) << "valid bits";
        EXPECT_EQ(Le32At(file, 40), c.mask);
        const Bytes pcmGuid{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        EXPECT_TRUE(std::equal(pcmGuid.begin(), pcmGuid.end(), file.begin() + 44)) << "sub-format PCM";
    }
}

// With room kept for 64-bit sizes (a 28-byte JUNK chunk ahead of "fmt "),
// data past what the 32-bit sizes count makes the file RF64 at the end: the
// JUNK chunk becomes "ds64" with the real sizes, the 32-bit ones read
// 0xFFFFFFFF. Data that stays within them leaves a RIFF file with the JUNK
// chunk in it. (The 32-bit limit is lowered to 1000 bytes for the test.)
TEST(WavWriter, DataPastThe32BitSizesMakesAnRf64File) {
    struct Case {
        const char* name;
        std::size_t dataBytes;
        bool rf64;
    };
    const Case cases[] = {
        {"within the sizes", 700, false},
        {"odd data within the sizes", 701, false},
        {"past the sizes", 4000, true},
        {"odd data past the sizes", 4001, true},
    };
    testing_support::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outdrv::WavWriter writer(1000);
        ASSERT_TRUE(writer.Open(dir.File("out.wav"), outdrv::WavFormatFor(2, 44100, 16), true));
        EXPECT_EQ(writer.headerSize(), 82u);
        const Bytes pcm = PatternBytes(c.dataBytes);
        for (std::size_t at = 0; at < pcm.size(); at += 300) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(300, pcm.size() - at));
            ASSERT_TRUE(writer.Append(pcm.data() + at, n));
        }
        ASSERT_TRUE(writer.Finish());
        const Bytes file = ReadFile(dir.File("out.wav"));
        const std::size_t padded = c.dataBytes + c.dataBytes % 2;
        ASSERT_EQ(file.size(), 82 + padded);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), c.rf64 ? "RF64" : "RIFF");
        EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "WAVE");
        EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), c.rf64 ? "ds64" : "JUNK");
        EXPECT_EQ(Le32At(file, 16), 28u);
        EXPECT_EQ(std::string(file.begin() + 48, file.begin() + 52), "fmt ");
        EXPECT_EQ(std::string(file.begin() + 74, file.begin() + 78), "data");
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), file.begin() + 82));
        if (c.rf64) {
            EXPECT_EQ(Le32At(file, 4), 0xFFFFFFFFu);
            EXPECT_EQ(Le32At(file, 78), 0xFFFFFFFFu);
            EXPECT_EQ(Le64At(file, 20), file.size() - 8) << "RIFF size";
            EXPECT_EQ(Le64At(file, 28), c.dataBytes) << "data size";
            EXPECT_EQ(Le64At(file, 36), c.dataBytes / 4) << "sample frames";
            EXPECT_EQ(Le32At(file, 44), 0u) << "table length";
        } else {
            EXPECT_EQ(Le32At(file, 4), file.size() - 8);
            EXPECT_EQ(Le32At(file, 78), c.dataBytes);
            EXPECT_TRUE(std::all_of(file.begin() + 20, file.begin() + 48, [](std::uint8_t b) { return b == 0; }));
        }
    }
}

// The file output keeps room for 64-bit sizes when the stream's length is
// not known or its data may come near 4 GiB (a length a quarter short
// included); a stream known to be shorter gets the plain header.
TEST_F(FileOutput, HeaderKeepsRoomFor64BitSizesWhenTheDataMayPass4GiB) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> lengthMs;
        std::uint32_t channels, rate, bits;
        bool room;
    };
    const Case cases[] = {
        {"length not known", std::nullopt, 2, 44100, 16, true},
        {"a minute of CD audio", 60000, 2, 44100, 16, false},
        {"3 hours of CD audio (1.9 GB)", 3 * 3600000, 2, 44100, 16, false},
        {"5.5 hours of CD audio (3.5 GB, near enough)", 19800000, 2, 44100, 16, true},
        {"7 hours of CD audio (4.4 GB)", 7 * 3600000, 2, 44100, 16, true},
        {"an hour of 7.1 32-bit at 192 kHz (22 GB)", 3600000, 8, 192000, 32, true},
        {"the longest length, 8 channels at the highest rate", 0x7FFFFFFFu, 8, 0xFFFFFFFFu, 32, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.LengthMs = c.lengthMs;
        settings.Channels = c.channels;
        settings.SampleRate = c.rate;
        settings.Bits = c.bits;
        ToFile();
        Play({PatternBytes(64)});
        EXPECT_EQ(lastError.load(), errNone);
        const Bytes file = ReadFile(*settings.OutputName);
        ASSERT_GE(file.size(), 16u);
        EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), c.room ? "JUNK" : "fmt ");
    }
}

// The wave modules' pace: the pause follows every block written to a file.
TEST(FilePace, PausesAfterEveryBlock) {
    dmkit::StreamSettings settings;
    std::atomic<std::int32_t> lastError{errNone};
    outdrv::OutputDriver driver(settings, lastError);  // the default pace
    testing_support::TempDir dir;
    settings.OutputMode = omFile;
    settings.OutputName = dir.File("out.wav");
    driver.OpenOutput();
    const Bytes block = PatternBytes(100);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) driver.WriteOutput(block.data(), 100);
    const auto took = std::chrono::steady_clock::now() - started;
    driver.CloseOutput();
    EXPECT_GE(took, 5 * driver.options().filePausePerBlock);
    EXPECT_EQ(driver.options().filePausePerBlock, std::chrono::milliseconds(20));
}

}  // namespace
