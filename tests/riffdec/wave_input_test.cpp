// The wave input: the RIFF/WAVE header walk over generated files, the
// byte/millisecond arithmetic, and file input against callback input.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "declared_wav.h"
#include "memory_stream.h"
#include "module_api.h"
#include "sample_time.h"
#include "stream_settings.h"
#include "temp_dir.h"
#include "wav_file.h"
#include "wave_input.h"

using namespace testing_support;
using riffdec_testing::DeclaringDataSize;

namespace {

// Builds WAV images in memory and reads them back, either straight through riffdec::WaveInput or
// through the exports of the loaded module. One table of header layouts feeds two tests: the first
// parses every case directly, the second sends the refused ones through the exports. Direct use
// follows the order Open, ParseWaveHeader, Rewind, then SeekMs or block reads; the format found
// lands in the StreamSettings handed to the constructor, while offsets and sizes stay in the
// input. Through the exports the order is InitModule, input name or callbacks, Open, InitStream,
// DeInitModule, and a bad header shows up at InitStream.
struct HeaderCase {
    const char* name;
    Bytes file;
    bool accepted;
    PcmFormat expect;          // when accepted
    std::uint32_t dataOffset;  // when accepted
    std::uint32_t declaredSize;
    // What Size() must report. It follows declaredSize unless a case gives a seventh value: 402
    // bytes present under a declared 511 make 100 whole frames of 4 bytes, so 400.
    std::uint64_t playable = declaredSize;
};

Bytes WithFmt(PcmFormat f, const Bytes& pcm) { return CanonicalWav(f, pcm); }

// KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT as they lie in a file.
const Bytes kPcmGuid{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Differs from the PCM GUID in its first byte alone: the first two bytes hold the format tag, 1
// for PCM and 3 for float.
const Bytes kFloatGuid{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A WAVE_FORMAT_EXTENSIBLE fmt chunk body (40 bytes, or cut to size).
Bytes ExtensibleFmt(const PcmFormat& f, std::uint16_t validBits, std::uint32_t mask, const Bytes& guid,
                    std::size_t size = 40) {
    // The 16 bytes of a plain fmt body, with the extensible tag in place of 1. The true sample
    // format then has to come from the GUID further on.
    Bytes b = FmtChunkBody({0xFFFE, f.channels, f.rate, f.bits});
    // Size of the extension that follows: 2 bytes of valid bits, 4 of channel mask and 16 of GUID.
    // With the 16-byte body and this field that makes 40.
    PutLe16(b, 22);
    PutLe16(b, validBits);
    PutLe32(b, mask);
    b.insert(b.end(), guid.begin(), guid.end());
    // A size of 24 keeps the valid bits and the mask but drops the whole GUID, while the extension
    // size written above still says 22.
    b.resize(size);
    return b;
}


// The offsets count 12 bytes of RIFF header, 8 for a chunk header and a pad byte after an odd
// body. The junk case gives 12 + 24 + (8 + 3 + 1) + 8 = 56, and a 40-byte fmt gives 12 + 48 + 8 =
// 68. An accepted extensible file expects format tag 1, and 20 valid bits in 24 still count as 24.
std::vector<HeaderCase> HeaderCases() {
    // 400 bytes are 100 frames of cd but no whole number of 6-byte hi24 or 18-byte six24 frames.
    // Those cases still expect 400: a declared size that fits the file is taken as it stands, and
    // the cut to whole frames is expected where the declared size runs past the end.
    const Bytes pcm = PatternBytes(400);
    const PcmFormat cd{};
    const PcmFormat mono8{1, 1, 8000, 8};
    const PcmFormat hi24{1, 2, 96000, 24};
    const PcmFormat six24{1, 6, 48000, 24};
    Bytes riffOnly = CanonicalWav(cd, pcm);
    Bytes notWave = riffOnly;
    // Bytes 0 to 3 hold RIFF and 8 to 11 hold WAVE, with the RIFF size between them, so one
    // changed letter spoils one mark and leaves the rest valid.
    notWave[8] = 'X';
    Bytes notRiff = riffOnly;
    notRiff[0] = 'X';
    auto zeroField = [&](PcmFormat f) { return WithFmt(f, pcm); };
    Bytes fmt14 = FmtChunkBody(cd);
    // Cuts off the last two bytes of the body, which hold the bits per sample.
    fmt14.resize(14);
    Bytes shortFmt = RiffWave({Chunk("fmt ", fmt14), Chunk("data", pcm)});
    // 5 text bytes, a pad byte and two 8-byte chunk headers make the 22 in the expected offset of
    // the LIST case.
    Bytes listInfo = Chunk("INFO", Chunk("INAM", Bytes{'t', 'o', 'n', 'e', 0}));
    return {
        {"canonical 44-byte header", CanonicalWav(cd, pcm), true, cd, 44, 400},
        {"fmt after data", RiffWave({Chunk("data", pcm), Chunk("fmt ", FmtChunkBody(hi24))}), true, hi24, 20, 400},
        {"odd unknown chunk with pad byte", RiffWave({Chunk("fmt ", FmtChunkBody(cd)), Chunk("junk", Bytes{1, 2, 3}),
                                                      Chunk("data", pcm)}), true, cd, 56, 400},
        {"18-byte fmt", RiffWave({Chunk("fmt ", FmtChunkBody(mono8, true)), Chunk("data", pcm)}), true, mono8, 46, 400},
        {"LIST/INFO chunks", RiffWave({Chunk("LIST", listInfo), Chunk("fmt ", FmtChunkBody(cd)), Chunk("data", pcm)}),
         true, cd, 12 + 8 + 22 + 24 + 8, 400},
        {"8-bit mono 8000 Hz", CanonicalWav(mono8, pcm), true, mono8, 44, 400},
        {"24-bit stereo 96000 Hz", CanonicalWav(hi24, pcm), true, hi24, 44, 400},
        {"zero-length data", CanonicalWav(cd, {}), true, cd, 44, 0},
        {"data longer than the file: the whole frames there", DeclaringDataSize(cd, PatternBytes(402), 511), true, cd,
         44, 511, 400},
        {"data size 0 from a streaming writer: to the end", DeclaringDataSize(cd, pcm, 0), true, cd, 44, 0, 400},
        {"data size 0xFFFFFFFF from a streaming writer: to the end", DeclaringDataSize(cd, pcm, 0xFFFFFFFFu), true, cd,
         44, 0xFFFFFFFFu, 400},
        {"extensible 5.1 24-bit PCM", RiffWave({Chunk("fmt ", ExtensibleFmt(six24, 24, 0x3F, kPcmGuid)),
                                                 Chunk("data", pcm)}), true, six24, 68, 400},
        {"extensible 20 valid bits in 24", RiffWave({Chunk("fmt ", ExtensibleFmt(six24, 20, 0x3F, kPcmGuid)),
                                                      Chunk("data", pcm)}), true, six24, 68, 400},
        {"extensible float refused", RiffWave({Chunk("fmt ", ExtensibleFmt({1, 2, 44100, 32}, 32, 3, kFloatGuid)),
                                                Chunk("data", pcm)}), false, {}, 0, 0},
        {"extensible without its extension refused", CanonicalWav({0xFFFE, 2, 44100, 16}, pcm), false, {}, 0, 0},
        {"extensible cut to 24 bytes refused", RiffWave({Chunk("fmt ", ExtensibleFmt(six24, 24, 0x3F, kPcmGuid, 24)),
                                                          Chunk("data", pcm)}), false, {}, 0, 0},
        {"extensible with more valid bits than stored refused",
         RiffWave({Chunk("fmt ", ExtensibleFmt(six24, 32, 0x3F, kPcmGuid)), Chunk("data", pcm)}), false, {}, 0, 0},
        {"float refused", CanonicalWav({3, 2, 44100, 32}, pcm), false, {}, 0, 0},
        {"no RIFF refused", notRiff, false, {}, 0, 0},
        {"no WAVE refused", notWave, false, {}, 0, 0},
        {"no data refused", RiffWave({Chunk("fmt ", FmtChunkBody(cd))}), false, {}, 0, 0},
        {"fmt shorter than 16 bytes refused", shortFmt, false, {}, 0, 0},
        {"zero channels refused", zeroField({1, 0, 44100, 16}), false, {}, 0, 0},
        {"zero rate refused", zeroField({1, 2, 0, 16}), false, {}, 0, 0},
        {"zero bits refused", zeroField({1, 2, 44100, 0}), false, {}, 0, 0},
        {"4-bit samples refused", zeroField({1, 2, 44100, 4}), false, {}, 0, 0},
        {"truncated header refused", Bytes(riffOnly.begin(), riffOnly.begin() + 16), false, {}, 0, 0},
        {"chunk size past the end ends the walk",
         RiffWave({Chunk("fmt ", FmtChunkBody(cd)), Chunk("data", pcm), Bytes{'b', 'i', 'g', ' ', 0xF0, 0xFF, 0xFF, 0xFF}}),
         true, cd, 44, 400},
        {"empty file refused", {}, false, {}, 0, 0},
    };
}

TEST(WaveHeader, ParsesOrRefusesEachLayout) {
    TempDir dir;
    for (const auto& c : HeaderCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("case.wav");
        // Every case reuses this path. The input of the previous pass has gone out of scope by
        // then, so the file is rewritten with no reader on it.
        WriteFile(path, c.file);
        dmkit::StreamSettings s;
        s.InputName = path;
        std::atomic<std::int32_t> lastError{errNone};
        riffdec::WaveInput input(s, lastError);
        input.Open();
        // An assertion, so a wrong answer ends the test here and the fields of a header that was
        // not parsed are never compared.
        ASSERT_EQ(input.ParseWaveHeader(), c.accepted);
        if (!c.accepted) continue;
        EXPECT_EQ(s.Channels, c.expect.channels);
        EXPECT_EQ(s.SampleRate, c.expect.rate);
        EXPECT_EQ(s.Bits, c.expect.bits);
        // Holds for the extensible cases too: their files carry 0xFFFE, and the parser must report
        // plain PCM.
        EXPECT_EQ(s.FormatTag, 1);
        EXPECT_EQ(input.dataOffset(), c.dataOffset);
        EXPECT_EQ(input.declaredSize(), c.declaredSize);
        EXPECT_EQ(input.Size(), c.playable);
        // The walk may stop beyond the data, as when fmt comes after it, so the position is
        // defined only after Rewind. Tell counts from the first data byte, hence 0 and not
        // dataOffset.
        input.Rewind();
        EXPECT_EQ(input.Tell(), 0u);
    }
}

// Through the exports: each refused header answers errInput and leaves the
// mode where it was.
TEST(WaveHeader, RefusalsThroughTheExports) {
    ModuleApi api;
    api.Load(BinPath("riffdec.dmod"));
    TempDir dir;
    for (const auto& c : HeaderCases()) {
        if (c.accepted) continue;
        SCOPED_TRACE(c.name);
        WriteFile(dir.File("bad.wav"), c.file);
        DmHandle h = api.InitModule();
        ASSERT_TRUE(api.SetInputName(h, dir.File("bad.wav").c_str()));
        // Open succeeds even for an empty file, because the header is not judged until InitStream.
        ASSERT_TRUE(api.Open(h));
        EXPECT_FALSE(api.InitStream(h));
        EXPECT_EQ(api.LastError(h), errInput);
        EXPECT_EQ(api.GetPlayerMode(h), pmOpened);
        // The handle is released while still in the opened mode, with no Close before it.
        EXPECT_TRUE(api.DeInitModule(h));
    }
}

// Durations through the exports: exact milliseconds of whole frames.
TEST(WaveArithmetic, DurationsInExactMilliseconds) {
    struct Case {
        const char* name;
        PcmFormat format;
        std::size_t dataBytes;
        std::int32_t ms;
    };
    // Milliseconds are rounded down. 1,000,000 bytes are 250000 frames, and 250000 * 1000 / 44100
    // = 5668.9 gives 5668; a lone frame lasts 0.02 ms and gives 0. The 3 stray bytes of the third
    // case add nothing.
    const Case cases[] = {
        {"1,000,000 bytes of CD audio: 5.6689 s", {}, 1000000, 5668},
        {"2.75 s of CD audio", {}, 121275 * 4, 2750},
        {"2.75 s and a partial frame", {}, 121275 * 4 + 3, 2750},
        {"1001 bytes of 8-bit mono at 8000 Hz", {1, 1, 8000, 8}, 1001, 125},
        {"0.5 s of 5.1 24-bit at 48000 Hz", {1, 6, 48000, 24}, 24000 * 18, 500},
        {"one frame at 44100 Hz", {}, 4, 0},
    };
    TempDir dir;
    ModuleApi api;
    api.Load(BinPath("riffdec.dmod"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("d.wav");
        WriteFile(path, CanonicalWav(c.format, Bytes(c.dataBytes)));
        DmHandle h = api.InitModule();
        ASSERT_TRUE(api.SetInputName(h, path.c_str()));
        ASSERT_TRUE(api.Open(h));
        // The length is unknown until InitStream has read the header, so the call answers -1 and
        // sets the error that the next line reads.
        EXPECT_EQ(api.GetSize(h), -1);
        EXPECT_EQ(api.LastError(h), errWrongMode);
        ASSERT_TRUE(api.InitStream(h));
        EXPECT_EQ(api.GetSize(h), c.ms);
        EXPECT_TRUE(api.DeInitModule(h));
    }
}

// InitStream must come first, since the format record is filled from the parsed header. The values
// also pin down what a default PcmFormat means throughout these tests: 16-bit stereo at 44100 Hz.
TEST(WaveArithmetic, FormatRecordAndNoExtendedInfo) {
    TempDir dir;
    const std::string path = dir.File("long.wav");
    WriteFile(path, CanonicalWav(PcmFormat{}, Bytes(1000)));
    ModuleApi api;
    api.Load(BinPath("riffdec.dmod"));
    DmHandle h = api.InitModule();
    ASSERT_TRUE(api.SetInputName(h, path.c_str()));
    ASSERT_TRUE(api.Open(h));
    ASSERT_TRUE(api.InitStream(h));
    EXPECT_TRUE(api.CanSetPos(h));
    DmFormatInfo12 info{};
    uint32_t size = sizeof info;
    ASSERT_TRUE(api.GetInfo1(h, &info, &size));
    EXPECT_EQ(info.Channels, 2u);
    EXPECT_EQ(info.SampleRate, 44100u);
    EXPECT_EQ(info.BitsPerSample, 16u);
    // Starts out non-null, so the null found afterwards proves that GetInfo2 wrote it.
    void* ext = &info;
    ASSERT_TRUE(api.GetInfo2(h, &ext));
    EXPECT_EQ(ext, nullptr);
    EXPECT_TRUE(api.DeInitModule(h));
}

// A seek lands on the first frame at or after its time, and the position
// reads that time back; a target at or past the end moves nothing.
TEST(WaveArithmetic, SeeksLandOnTheExactFrame) {
    TempDir dir;
    const std::string path = dir.File("long.wav");
    WriteFile(path, CanonicalWav(PcmFormat{}, Bytes(1000000)));  // 250000 frames, 5.6689 s
    dmkit::StreamSettings s;
    s.InputName = path;
    std::atomic<std::int32_t> lastError{errNone};
    riffdec::WaveInput input(s, lastError);
    input.Open();
    ASSERT_TRUE(input.ParseWaveHeader());
    input.Rewind();
    struct Case {
        std::uint32_t ms;
        bool lands;
        std::uint64_t at;         // byte after the seek
        std::uint32_t position;  // ms after the seek
    };
    // The cases run in order on one input, so a refused seek expects the byte and time of the last
    // one that landed. The frame is rounded up and the time down: 5668 ms is frame 249958.8, so
    // 249959, which reads back as 5668.005 ms, so 5668. The closing seek to 0 shows that refusals
    // leave the input usable.
    const Case cases[] = {
        {2500, true, 110250 * 4, 2500},
        {1500, true, 66150 * 4, 1500},
        {1, true, 45 * 4, 1},          // 44.1 frames: the frame at or after
        {5668, true, 249959 * 4, 5668},
        {5669, false, 249959 * 4, 5668},  // frame 250003: past the last one
        {6000, false, 249959 * 4, 5668},
        {60000, false, 249959 * 4, 5668},
        {0, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(input.SeekMs(c.ms), c.lands);
        EXPECT_EQ(input.Tell(), c.at);
        // The position published in the settings and the one the input computes must agree, after
        // refused seeks as well.
        EXPECT_EQ(s.Position.load(), c.position);
        EXPECT_EQ(input.PositionMs(), c.position);
    }
    // A seek past the end is reported by its return value alone and leaves the error untouched.
    EXPECT_EQ(lastError.load(), errNone);
}

// Byte targets past 4 GiB: 8 channels of 24 bits at 192 kHz take 4608000
// bytes a second, so a data chunk near 4 GiB (a sparse file here) holds about
// 932 s. Each seek lands on its own second or fails; none wraps into the data.
TEST(WaveArithmetic, SeekTargetsBeyond32BitsFailInsteadOfWrapping) {
    TempDir dir;
    const std::string path = dir.File("wide.wav");
    const PcmFormat wide{1, 8, 192000, 24};
    const std::uint32_t dataBytes = 0xFFFFFFFFu - 44 - 0xFFFFFFFFu % 24;  // whole frames
    WriteFile(path, DeclaringDataSize(wide, {}, dataBytes));
    // The image written above is a header with no samples. Growing the file puts the declared
    // bytes behind it; without this the size would be cut to what is there and the Size() check
    // below would fail.
    std::filesystem::resize_file(path, 44 + std::uint64_t{dataBytes});

    dmkit::StreamSettings s;
    s.InputName = path;
    std::atomic<std::int32_t> lastError{errNone};
    riffdec::WaveInput input(s, lastError);
    input.Open();
    ASSERT_TRUE(input.ParseWaveHeader());
    ASSERT_EQ(input.Size(), dataBytes);
    input.Rewind();
    struct Case {
        std::uint32_t ms;
        bool lands;
        std::uint64_t at;  // byte after the seek
    };
    // A millisecond is exactly 192 frames here, so nothing is rounded. The refused targets are
    // ones that 32-bit byte arithmetic would put back inside the data: 932068 ms is byte
    // 4294969344, which wraps to 2048, and 24348000 ms wraps to 526434304. A refused seek keeps
    // the place of the one before it.
    const Case cases[] = {
        {900000, true, 900u * 4608000u},     // 15 min: inside the data
        {960000, false, 900u * 4608000u},    // 16 min: past the end (wraps to byte 128712704 in 32 bits)
        {24348000, false, 900u * 4608000u},  // far past the end
        {932000, true, 932u * 4608000u},     // the last whole second inside
        {932067, true, 178956864ull * 24},   // the last millisecond that starts a frame inside
        {932068, false, 178956864ull * 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(input.SeekMs(c.ms), c.lands);
        EXPECT_EQ(input.Tell(), c.at);
        EXPECT_EQ(s.Position.load(), platform::MsAtFrame(c.at / 24, 192000));
    }
}

TEST(WaveInputSources, FileAndCallbacksGiveTheSameStream) {
    TempDir dir;
    const PcmFormat f{1, 1, 22050, 16};
    // An odd count, so it fills neither whole 4096-byte buffers nor whole 2-byte frames. The last
    // byte must still arrive, and the pad byte after the chunk must not.
    const Bytes pcm = PatternBytes(50001);
    const Bytes file = RiffWave({Chunk("fmt ", FmtChunkBody(f)), Chunk("junk", Bytes{9}), Chunk("data", pcm)});
    WriteFile(dir.File("a.wav"), file);

    struct Seen {
        std::uint32_t channels, rate, bits;
        std::uint64_t size;
        Bytes data;
    };
    // Takes the settings by reference because parsing writes the format into them. The input lives
    // inside the lambda, so its destructor has closed the source by the time the result is
    // compared.
    auto readAll = [](dmkit::StreamSettings& s) {
        std::atomic<std::int32_t> lastError{errNone};
        riffdec::WaveInput input(s, lastError);
        input.Open();
        EXPECT_TRUE(input.ParseWaveHeader());
        input.Rewind();
        Seen seen{s.Channels, s.SampleRate, s.Bits, input.Size(), {}};
        std::uint8_t buf[4096];
        // NextBlockSize limits the request to the buffer and to the data left, and its 0 ends the
        // loop.
        while (std::uint32_t n = input.NextBlockSize(sizeof buf)) {
            // A short read leaves seen.data incomplete, so the comparison with pcm fails instead
            // of the loop running on.
            if (input.Read(buf, n) != n) break;
            seen.data.insert(seen.data.end(), buf, buf + n);
        }
        return seen;
    };

    dmkit::StreamSettings byName;
    byName.InputName = dir.File("a.wav");
    const Seen fromFile = readAll(byName);

    MemoryStream mem;
    mem.bytes = file;
    dmkit::StreamSettings byCallback;
    byCallback.InputMode = imCallback;
    byCallback.OpenCallback = &MemoryStream::Open;
    byCallback.CloseCallback = &MemoryStream::Close;
    byCallback.GetSizeCallback = &MemoryStream::GetSize;
    byCallback.SeekCallback = &MemoryStream::Seek;
    byCallback.ReadCallback = &MemoryStream::Read;
    // The callbacks are static functions, and this pointer is how they reach the stream, so mem
    // has to outlive the input.
    byCallback.InUserData = &mem;
    const Seen fromCallbacks = readAll(byCallback);

    // The file result is held to known values first; the callback result then only has to equal
    // it.
    EXPECT_EQ(fromFile.channels, 1u);
    EXPECT_EQ(fromFile.rate, 22050u);
    EXPECT_EQ(fromFile.size, pcm.size());
    EXPECT_EQ(fromFile.data, pcm);
    EXPECT_EQ(fromCallbacks.channels, fromFile.channels);
    EXPECT_EQ(fromCallbacks.rate, fromFile.rate);
    EXPECT_EQ(fromCallbacks.bits, fromFile.bits);
    EXPECT_EQ(fromCallbacks.size, fromFile.size);
    EXPECT_EQ(fromCallbacks.data, fromFile.data);
    // One open serves both the header walk and the data. The single close is the destructor's, as
    // readAll never calls Close.
    EXPECT_EQ(mem.opens.load(), 1);
    EXPECT_EQ(mem.closes.load(), 1);
}

TEST(WaveInputSources, CallbackInputThroughTheExports) {
    MemoryStream mem;
    // 441000 bytes are 110250 frames of 4 bytes, and 110250 / 44100 is 2.5.
    mem.bytes = CanonicalWav(PcmFormat{}, Bytes(441000));  // 2.5 s
    ModuleApi api;
    api.Load(BinPath("riffdec.dmod"));
    DmHandle h = api.InitModule();
    // The mode and the callbacks are set before Open, which then needs no input name.
    ASSERT_TRUE(api.SetInputMode(h, imCallback));
    ASSERT_TRUE(mem.Install(api.SetInCB, h));
    ASSERT_TRUE(api.Open(h));
    ASSERT_TRUE(api.InitStream(h));
    EXPECT_EQ(api.GetSize(h), 2500);
    // Counted in the whole stream, unlike Tell: InitStream has read the 44-byte header and left
    // the source at the first sample.
    EXPECT_EQ(mem.at, 44) << "the stream stands at the start of the data";
    EXPECT_TRUE(api.Close(h));
    // Checked before DeInitModule, so the one close belongs to the Close call.
    EXPECT_EQ(mem.closes.load(), 1);
    EXPECT_TRUE(api.DeInitModule(h));
}

}  // namespace
