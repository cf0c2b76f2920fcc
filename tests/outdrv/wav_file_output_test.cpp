// File output byte by byte: header fields, sizes patched at close, the pad
// byte after odd data, truncation of an old file, open and write failures
// (a full device), and the pause per block.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>

#include "driver_fixture.h"
#include "wav_file.h"
#include "wav_writer.h"

using namespace outdrv_test;
using testing_support::PatternBytes;
using testing_support::PutLe16;
using testing_support::PutLe32;
using testing_support::ReadFile;

namespace {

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
        {"24-bit stereo", 2, 48000, 24, 6000, {2, 48000, 288000, 6, 24}},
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
        std::uint64_t room;  // bytes the file may grow to
        std::uint32_t dataSize, riffSize;
    };
    const Case cases[] = {
        {"16-bit stereo, full mid-frame", 2, 16, 46 + 100003, 100000, 38 + 100000},
        {"8-bit mono, odd data without a pad byte", 1, 8, 46 + 1001, 1001, 38 + 1001},
        {"24-bit stereo, full mid-frame", 2, 24, 46 + 70000, 69996, 38 + 69996},
        {"full within the header", 2, 16, 30, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.Channels = c.channels;
        settings.Bits = c.bits;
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
        ASSERT_EQ(file.size(), std::min<std::uint64_t>(c.room, 46 + pcm.size()));
        if (file.size() < 46) continue;
        EXPECT_EQ(testing_support::Le32At(file, 42), c.dataSize);
        EXPECT_EQ(testing_support::Le32At(file, 4), c.riffSize);
        EXPECT_TRUE(std::equal(file.begin() + 46, file.begin() + 46 + c.dataSize, pcm.begin()));
    }
}

// The writer refuses a block that would make the header's sizes wrap, and
// the file stays valid up to the last block it took.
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
