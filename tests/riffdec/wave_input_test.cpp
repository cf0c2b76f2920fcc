// The wave input: the RIFF/WAVE header walk over generated files, the
// byte/millisecond arithmetic, and file input against callback input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "memory_stream.h"
#include "module_api.h"
#include "stream_settings.h"
#include "temp_dir.h"
#include "wav_file.h"
#include "wave_input.h"

using namespace testing_support;

namespace {

struct HeaderCase {
    const char* name;
    Bytes file;
    bool accepted;
    PcmFormat expect;          // when accepted
    std::uint32_t dataOffset;  // when accepted
    std::uint32_t dataSize;
};

Bytes WithFmt(PcmFormat f, const Bytes& pcm) { return CanonicalWav(f, pcm); }

std::vector<HeaderCase> HeaderCases() {
    const Bytes pcm = PatternBytes(400);
    const PcmFormat cd{};
    const PcmFormat mono8{1, 1, 8000, 8};
    const PcmFormat hi24{1, 2, 96000, 24};
    Bytes riffOnly = CanonicalWav(cd, pcm);
    Bytes notWave = riffOnly;
    notWave[8] = 'X';
    Bytes notRiff = riffOnly;
    notRiff[0] = 'X';
    auto zeroField = [&](PcmFormat f) { return WithFmt(f, pcm); };
    Bytes fmt14 = FmtChunkBody(cd);
    fmt14.resize(14);
    Bytes shortFmt = RiffWave({Chunk("fmt ", fmt14), Chunk("data", pcm)});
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
        {"data longer than the file", [&] {
             Bytes f = CanonicalWav(cd, pcm);
             f[40] = 0xFF;  // the data chunk declares 0x1FF bytes; 400 are there
             f[41] = 0x01;
             return f;
         }(), true, cd, 44, 400},
        {"float refused", CanonicalWav({3, 2, 44100, 32}, pcm), false, {}, 0, 0},
        {"extensible refused", CanonicalWav({0xFFFE, 2, 44100, 16}, pcm), false, {}, 0, 0},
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
        WriteFile(path, c.file);
        dmkit::StreamSettings s;
        s.InputName = path;
        riffdec::WaveInput input(s);
        input.Open();
        ASSERT_EQ(input.ParseWaveHeader(), c.accepted);
        if (!c.accepted) continue;
        EXPECT_EQ(s.Channels, c.expect.channels);
        EXPECT_EQ(s.SampleRate, c.expect.rate);
        EXPECT_EQ(s.Bits, c.expect.bits);
        EXPECT_EQ(input.dataOffset(), c.dataOffset);
        EXPECT_EQ(input.dataSize(), c.dataSize);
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
        ASSERT_TRUE(api.Open(h));
        EXPECT_FALSE(api.InitStream(h));
        EXPECT_EQ(api.LastError(h), errInput);
        EXPECT_EQ(api.GetPlayerMode(h), pmOpened);
        EXPECT_TRUE(api.DeInitModule(h));
    }
}

TEST(WaveArithmetic, SizesAndSeeksInWholeSeconds) {
    TempDir dir;
    const std::string path = dir.File("long.wav");
    WriteFile(path, CanonicalWav(PcmFormat{}, Bytes(1000000)));

    ModuleApi api;
    api.Load(BinPath("riffdec.dmod"));
    DmHandle h = api.InitModule();
    ASSERT_TRUE(api.SetInputName(h, path.c_str()));
    ASSERT_TRUE(api.Open(h));
    EXPECT_EQ(api.GetSize(h), -1);
    EXPECT_EQ(api.LastError(h), errWrongMode);
    ASSERT_TRUE(api.InitStream(h));
    EXPECT_EQ(api.GetSize(h), 5000);  // 5.67 s, truncated to whole seconds
    EXPECT_TRUE(api.CanSetPos(h));
    DmFormatInfo12 info{};
    uint32_t size = sizeof info;
    ASSERT_TRUE(api.GetInfo1(h, &info, &size));
    EXPECT_EQ(info.Channels, 2u);
    EXPECT_EQ(info.SampleRate, 44100u);
    EXPECT_EQ(info.BitsPerSample, 16u);
    void* ext = &info;
    ASSERT_TRUE(api.GetInfo2(h, &ext));
    EXPECT_EQ(ext, nullptr);
    EXPECT_TRUE(api.DeInitModule(h));

    dmkit::StreamSettings s;
    s.InputName = path;
    riffdec::WaveInput input(s);
    input.Open();
    ASSERT_TRUE(input.ParseWaveHeader());
    input.Rewind();
    ASSERT_TRUE(input.SeekMs(2500));
    EXPECT_EQ(input.Tell(), 352800u);
    EXPECT_EQ(s.Position.load(), 2000u);
    for (std::uint32_t pastEnd : {5670u + 1000u, 6000u, 60000u}) {
        EXPECT_FALSE(input.SeekMs(pastEnd)) << pastEnd;
        EXPECT_EQ(input.Tell(), 352800u);
        EXPECT_EQ(s.Position.load(), 2000u);
    }
    std::vector<std::uint8_t> block(16);
    input.Rewind();
    EXPECT_EQ(s.Position.load(), 0u);
    ASSERT_TRUE(input.SeekMs(5000));  // 882000: the last whole second still inside the data
    EXPECT_EQ(input.Tell(), 882000u);
}

// Byte targets past 4 GiB: 8 channels of 24 bits at 192 kHz take 4608000
// bytes a second, so a data chunk near 4 GiB (a sparse file here) holds about
// 932 s. Each seek lands on its own second or fails; none wraps into the data.
TEST(WaveArithmetic, SeekTargetsBeyond32BitsFailInsteadOfWrapping) {
    TempDir dir;
    const std::string path = dir.File("wide.wav");
    const PcmFormat wide{1, 8, 192000, 24};
    const std::uint32_t dataBytes = 0xFFFFFFFFu - 44 - 0xFFFFFFFFu % 24;  // whole frames
    Bytes header = CanonicalWav(wide, {});
    header[40] = static_cast<std::uint8_t>(dataBytes);
    header[41] = static_cast<std::uint8_t>(dataBytes >> 8);
    header[42] = static_cast<std::uint8_t>(dataBytes >> 16);
    header[43] = static_cast<std::uint8_t>(dataBytes >> 24);
    WriteFile(path, header);
    std::filesystem::resize_file(path, 44 + std::uint64_t{dataBytes});

    dmkit::StreamSettings s;
    s.InputName = path;
    riffdec::WaveInput input(s);
    input.Open();
    ASSERT_TRUE(input.ParseWaveHeader());
    ASSERT_EQ(input.Size(), dataBytes);
    input.Rewind();
    struct Case {
        std::uint32_t ms;
        bool lands;
        std::uint32_t at;  // byte after the seek
    };
    const Case cases[] = {
        {900000, true, 900u * 4608000u},     // 15 min: inside the data
        {960000, false, 900u * 4608000u},    // 16 min: past the end (wraps to byte 128712704 in 32 bits)
        {24348000, false, 900u * 4608000u},  // far past the end
        {932000, true, 932u * 4608000u},     // the last whole second inside
        {933000, false, 932u * 4608000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(input.SeekMs(c.ms), c.lands);
        EXPECT_EQ(input.Tell(), c.at);
        EXPECT_EQ(s.Position.load(), c.at / 4608000u * 1000u);
    }
}

TEST(WaveInputSources, FileAndCallbacksGiveTheSameStream) {
    TempDir dir;
    const PcmFormat f{1, 1, 22050, 16};
    const Bytes pcm = PatternBytes(50001);
    const Bytes file = RiffWave({Chunk("fmt ", FmtChunkBody(f)), Chunk("junk", Bytes{9}), Chunk("data", pcm)});
    WriteFile(dir.File("a.wav"), file);

    struct Seen {
        std::uint32_t channels, rate, bits, size;
        Bytes data;
    };
    auto readAll = [](dmkit::StreamSettings& s) {
        riffdec::WaveInput input(s);
        input.Open();
        EXPECT_TRUE(input.ParseWaveHeader());
        input.Rewind();
        Seen seen{s.Channels, s.SampleRate, s.Bits, input.Size(), {}};
        std::uint8_t buf[4096];
        while (std::uint32_t n = input.NextBlockSize(sizeof buf)) {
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
    byCallback.InUserData = &mem;
    const Seen fromCallbacks = readAll(byCallback);

    EXPECT_EQ(fromFile.channels, 1u);
    EXPECT_EQ(fromFile.rate, 22050u);
    EXPECT_EQ(fromFile.size, pcm.size());
    EXPECT_EQ(fromFile.data, pcm);
    EXPECT_EQ(fromCallbacks.channels, fromFile.channels);
    EXPECT_EQ(fromCallbacks.rate, fromFile.rate);
    EXPECT_EQ(fromCallbacks.bits, fromFile.bits);
    EXPECT_EQ(fromCallbacks.size, fromFile.size);
    EXPECT_EQ(fromCallbacks.data, fromFile.data);
    EXPECT_EQ(mem.opens.load(), 1);
    EXPECT_EQ(mem.closes.load(), 1);
}

TEST(WaveInputSources, CallbackInputThroughTheExports) {
    MemoryStream mem;
    mem.bytes = CanonicalWav(PcmFormat{}, Bytes(441000));  // 2.5 s
    ModuleApi api;
    api.Load(BinPath("riffdec.dmod"));
    DmHandle h = api.InitModule();
    ASSERT_TRUE(api.SetInputMode(h, imCallback));
    ASSERT_TRUE(mem.Install(api.SetInCB, h));
    ASSERT_TRUE(api.Open(h));
    ASSERT_TRUE(api.InitStream(h));
    EXPECT_EQ(api.GetSize(h), 2000);
    EXPECT_EQ(mem.at, 44) << "the stream stands at the start of the data";
    EXPECT_TRUE(api.Close(h));
    EXPECT_EQ(mem.closes.load(), 1);
    EXPECT_TRUE(api.DeInitModule(h));
}

}  // namespace
