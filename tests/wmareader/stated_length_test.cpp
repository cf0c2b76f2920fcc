// A file's stated length: read from its ASF header (also when FFmpeg, seeing
// a file shorter than its header says, estimates another), answered as the
// duration, and held against what the file decodes to, so that a file cut
// short ends with a failure after the data it holds, while complete files
// of every kind end as they should.
#include <gtest/gtest.h>

#include <filesystem>

#include "media_decoder.h"
#include "media_fixture.h"
#include "media_reader.h"
#include "recording_callback.h"
#include "stated_length.h"

using namespace media_testing;
using namespace reader_testing;
using testing_support::TempDir;

namespace {

std::uint32_t DurationAttribute(wma::WmaReader& reader) {
    char16_t name[64];
    std::uint8_t value[512] = {};
    std::uint16_t nameCapacity = 64, valueCapacity = sizeof value;
    std::int32_t type = -1;
    EXPECT_EQ(reader.QueryAttribute(0, name, &nameCapacity, &type, value, &valueCapacity), wma::kOk);
    EXPECT_EQ(std::u16string(name), u"Duration");
    return static_cast<std::uint32_t>(value[0] | value[1] << 8 | value[2] << 16 | value[3] << 24);
}

// Plays the file through the reader to its status.
struct Delivery {
    Bytes pcm;
    std::vector<RecordingCallback::Status> statuses;
    std::uint32_t durationMs = 0;
};

Delivery Deliver(const std::string& path) {
    RecordingCallback callback;
    Delivery d;
    auto reader = OpenWma(path, callback);
    EXPECT_TRUE(reader);
    if (!reader) return d;
    d.durationMs = DurationAttribute(*reader);
    EXPECT_EQ(reader->StartStream(), wma::kOk);
    EXPECT_TRUE(callback.WaitForStatus());
    d.pcm = callback.Pcm();
    d.statuses = callback.Statuses();
    return d;
}

void CutTo(const std::string& from, const std::string& to, double fraction) {
    const Bytes whole = testing_support::ReadFile(from);
    testing_support::WriteFile(to, Slice(whole, 0, static_cast<std::size_t>(static_cast<double>(whole.size()) * fraction)));
}

class StatedLength : public ::testing::Test {
protected:
    TempDir dir;
};

// Cut anywhere past its header, the file plays what ffmpeg decodes from it,
// then fails with kInvalidData; its duration is still the whole file's.
TEST_F(StatedLength, AFileCutShortFailsAfterTheDataItHolds) {
    const std::string whole = EncodeTone(dir, "whole.wma", {44100, 2, 4.0}, {"-c:a", "wmav2"});
    const Delivery complete = Deliver(whole);
    ASSERT_EQ(complete.statuses.size(), 1u);
    EXPECT_EQ(complete.statuses[0].status, wma::kStatusEndOfStream);
    for (const double fraction : {0.3, 0.6, 0.85}) {
        SCOPED_TRACE(fraction);
        const std::string cut = dir.File("cut-" + std::to_string(fraction) + ".wma");
        CutTo(whole, cut, fraction);
        const Delivery d = Deliver(cut);
        EXPECT_TRUE(d.pcm == FfmpegPcm(cut)) << d.pcm.size() << " bytes";
        EXPECT_LT(d.pcm.size(), complete.pcm.size());
        ASSERT_EQ(d.statuses.size(), 1u);
        EXPECT_EQ(d.statuses[0].status, wma::kStatusFailed);
        EXPECT_EQ(d.statuses[0].result, wma::kInvalidData);
        EXPECT_EQ(d.durationMs, complete.durationMs);
    }
}

// Complete files end with the end, whatever their codec, rate, channels and
// bit rate (the bit rate sets how long a packet plays), and state the
// duration FFmpeg gives for them.
TEST_F(StatedLength, CompleteFilesEndWithTheEndAndStateFfmpegsDuration) {
    struct Case {
        const char* codec;
        Tone tone;
        const char* bitRate;
    };
    const Case cases[] = {
        {"wmav1", {8000, 1, 0.7}, "24k"},  {"wmav2", {8000, 2, 1.3}, "128k"}, {"wmav2", {22050, 2, 0.4}, "32k"},
        {"wmav2", {32000, 1, 1.1}, "64k"}, {"wmav1", {44100, 2, 0.5}, "128k"}, {"wmav2", {48000, 2, 1.05}, "192k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codec << ' ' << c.tone.rate << ' ' << c.tone.channels << ' '
                                        << c.tone.seconds << ' ' << c.bitRate);
        const std::string path = EncodeTone(dir, "tone.wma", c.tone, {"-c:a", c.codec, "-b:a", c.bitRate});
        const Delivery d = Deliver(path);
        ASSERT_EQ(d.statuses.size(), 1u);
        EXPECT_EQ(d.statuses[0].status, wma::kStatusEndOfStream);
        const auto decoder = ffmedia::MediaDecoder::OpenFile(path, wmareader::ReaderOpenOptions());
        EXPECT_EQ(std::optional(d.durationMs), decoder->info().durationMs);
    }
}

// The header parser over what a damaged or odd file may hold.
TEST_F(StatedLength, HeaderParserReadsTheFilePropertiesAndNothingElse) {
    const std::string path = EncodeTone(dir, "tone.wma", {44100, 2, 1.0}, {"-c:a", "wmav2", "-b:a", "128k"});
    const Bytes head = wmareader::ReadFileHead(path);
    const auto stated = wmareader::ReadStatedLength(head);
    ASSERT_TRUE(stated);
    const auto decoder = ffmedia::MediaDecoder::OpenFile(path, wmareader::ReaderOpenOptions());
    // FFmpeg's length of the stream counts whole milliseconds of its time
    // base; the header's counts 100 ns units: they may part by one.
    ASSERT_TRUE(decoder->info().durationMs);
    EXPECT_NEAR(stated->durationMs, *decoder->info().durationMs, 1);
    EXPECT_GT(stated->packetMs, 0u);

    // Where the File Properties object starts in this header, and the
    // offsets of its fields.
    std::size_t at = 30;
    const Bytes fileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    while (at + 24 <= head.size() && !std::equal(fileProperties.begin(), fileProperties.end(), head.begin() + at))
        at += testing_support::Le32At(head, at + 16);
    ASSERT_LT(at + 104, head.size());
    const auto spoiled = [&](std::size_t offset, std::vector<std::uint8_t> bytes) {
        Bytes copy = head;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(offset));
        return copy;
    };
    struct Case {
        const char* what;
        Bytes head;
    };
    const Case none[] = {
        {"nothing", {}},
        {"the start only", Slice(head, 0, 29)},
        {"cut inside the object", Slice(head, 0, at + 100)},
        {"another first GUID", spoiled(0, {0x31})},
        {"an object of size 0", spoiled(30 + 16, {0, 0, 0, 0, 0, 0, 0, 0})},
        {"an object past the header", spoiled(30 + 16, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
        {"a header size of 0", spoiled(16, {0, 0, 0, 0, 0, 0, 0, 0})},
        {"a broadcast file", spoiled(at + 88, {1})},
        {"no play duration", spoiled(at + 64, {0, 0, 0, 0, 0, 0, 0, 0})},
        {"a preroll longer than the play", spoiled(at + 80, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"a File Properties object too small", spoiled(at + 16, {103, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : none) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(wmareader::ReadStatedLength(c.head));
    }
    const auto noBitRate = wmareader::ReadStatedLength(spoiled(at + 100, {0, 0, 0, 0}));
    ASSERT_TRUE(noBitRate);
    EXPECT_EQ(noBitRate->durationMs, stated->durationMs);
    EXPECT_EQ(noBitRate->packetMs, 0u);
    EXPECT_TRUE(wmareader::ReadFileHead(dir.File("missing.wma")).empty());
}

}  // namespace
