// The wave module playing end to end through the exports: WAV to WAV, callback
// output, limits, pause, seek, stop, close, and a random-sequence stress run.
#include <gtest/gtest.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "callback_sink.h"
#include "declared_wav.h"
#include "module_playback.h"
#include "media_fixture.h"
#include "memory_stream.h"
#include "module_api.h"
#include "ogg_fixture.h"
#include "sample_time.h"
#include "temp_dir.h"
#include "wav_file.h"
#include "waveout.h"

using namespace testing_support;
using riffdec_testing::DeclaringDataSize;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kCdBytesPerSecond = 176400;

// The PCM bytes of a WAV file the module wrote.
Bytes PcmOfWrittenWav(const std::string& path) { return vorbis_testing::WavData(ReadFile(path)); }

class RiffPlayback : public ModulePlayback {
protected:
    RiffPlayback() : ModulePlayback("riffdec.dmod") {}
    // Opens a WAV with these bytes and reads its format.
    void OpenWav(const Bytes& file) {
        WriteFile(dir.File("in.wav"), file);
        ASSERT_TRUE(api.SetInputName(h, dir.File("in.wav").c_str()));
        ASSERT_TRUE(api.Open(h));
        ASSERT_TRUE(api.InitStream(h));
    }
};

TEST_F(RiffPlayback, WavToWavKeepsEveryByte) {
    struct Case {
        const char* name;
        PcmFormat format;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"8-bit mono", {1, 1, 8000, 8}, 20001},
        {"16-bit stereo", {1, 2, 44100, 16}, 70000},
        {"24-bit stereo", {1, 2, 48000, 24}, 60000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes expected = PatternBytes(c.bytes);
        const Bytes file = CanonicalWav(c.format, expected);

        const std::string out = dir.File("out.wav");
        ASSERT_TRUE(api.SetOutputMode(h, omFile));
        ASSERT_TRUE(api.SetOutputName(h, out.c_str()));
        OpenWav(file);
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(api.GetPlayerMode(h), pmOpened) << "pmEnded is reported once";
        EXPECT_EQ(api.LastError(h), errNone);
        const Bytes written = PcmOfWrittenWav(out);
        ASSERT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);

        // The input stands at the start again: the same file plays once more.
        std::filesystem::remove(out);
        ASSERT_TRUE(api.InitStream(h));
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(PcmOfWrittenWav(out), expected);
        EXPECT_TRUE(api.Close(h));
    }
}

// An extensible PCM file as ffmpeg writes it (more than two channels or 16
// bits) comes out of a WAV-to-WAV conversion byte for byte: the same samples
// read, the same header written (speaker mask, valid bits, sub-format).
TEST_F(RiffPlayback, ExtensibleWavOfFfmpegComesOutByteIdentical) {
    struct Case {
        const char* name;
        media_testing::Tone tone;
        const char* codec;
    };
    const Case cases[] = {
        {"5.1 24-bit", {48000, 6, 0.5}, "pcm_s24le"},
        {"7.1 16-bit", {44100, 8, 0.3}, "pcm_s16le"},
        {"stereo 24-bit", {44100, 2, 0.3}, "pcm_s24le"},
        {"mono 32-bit", {22050, 1, 0.3}, "pcm_s32le"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = media_testing::EncodeTone(dir, "ext.wav", c.tone,
                                                         {"-c:a", c.codec, "-fflags", "+bitexact", "-flags", "+bitexact"});
        const Bytes original = ReadFile(in);
        ASSERT_EQ(Le16At(original, 20), 0xFFFE) << "ffmpeg wrote no extensible header";
        const std::string out = dir.File("out.wav");
        ASSERT_TRUE(api.SetOutputMode(h, omFile));
        ASSERT_TRUE(api.SetOutputName(h, out.c_str()));
        OpenWav(original);
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(api.LastError(h), errNone);
        const Bytes written = ReadFile(out);
        EXPECT_EQ(written.size(), original.size());
        EXPECT_TRUE(written == original);
        EXPECT_TRUE(api.Close(h));
    }
}

// The module tells the file output the stream's length: a stream whose data
// may pass 4 GiB gets room for 64-bit sizes in the header (a sparse file of
// 4 GiB here, played for 20 ms), a short one the plain 46-byte header.
TEST_F(RiffPlayback, OutputKeepsRoomFor64BitSizesForAStreamNear4GiB) {
    struct Case {
        const char* name;
        PcmFormat format;
        std::uint64_t dataBytes;
        const char* afterWave;  // the chunk after "WAVE"
    };
    const Case cases[] = {
        {"a second of CD audio", {}, kCdBytesPerSecond, "fmt "},
        {"4 GiB of 8 channels of 24 bits at 192 kHz", {1, 8, 192000, 24}, 0xFFFFFFF0u, "JUNK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.File("in.wav"), DeclaringDataSize(c.format, {}, static_cast<std::uint32_t>(c.dataBytes)));
        std::filesystem::resize_file(dir.File("in.wav"), 44 + c.dataBytes);
        const std::string out = dir.File("out.wav");
        ASSERT_TRUE(api.SetOutputMode(h, omFile));
        ASSERT_TRUE(api.SetOutputName(h, out.c_str()));
        ASSERT_TRUE(api.SetInputName(h, dir.File("in.wav").c_str()));
        ASSERT_TRUE(api.Open(h));
        ASSERT_TRUE(api.InitStream(h));
        ASSERT_TRUE(api.SetLimits(h, 0, 20));
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(api.LastError(h), errNone);
        const Bytes written = ReadFile(out);
        ASSERT_GE(written.size(), 16u);
        EXPECT_EQ(std::string(written.begin() + 12, written.begin() + 16), c.afterWave);
        const std::size_t frameBytes = c.format.channels * c.format.bits / 8u;
        EXPECT_EQ(vorbis_testing::WavData(written).size(), platform::FrameAtMs(20, c.format.rate) * frameBytes);
        EXPECT_TRUE(api.Close(h));
        std::filesystem::remove(dir.File("in.wav"));
    }
}

// Every block holds whole frames, also where 16384 bytes would cut one in two.
TEST_F(RiffPlayback, CallbackOutputGetsTheDataInBlocksOfWholeFrames) {
    const PcmFormat formats[] = {{1, 1, 22050, 8}, {1, 2, 48000, 24}, {1, 6, 44100, 16}, {1, 3, 8000, 32}};
    ToCallbacks();
    for (const PcmFormat& f : formats) {
        SCOPED_TRACE(::testing::Message() << f.channels << " channels of " << f.bits << " bits");
        const std::size_t frame = f.channels * f.bits / 8u;
        const Bytes pcm = PatternBytes(frame * 25001);
        {
            std::lock_guard lock(sink.mutex);
            sink.blocks.clear();
            sink.actions.clear();
        }
        OpenWav(CanonicalWav(f, pcm));
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(sink.AllBytes(), pcm);
        for (const auto& b : sink.blocks) {
            EXPECT_LE(b.bytes.size(), 16384u);
            EXPECT_EQ(b.bytes.size() % frame, 0u) << "a block of " << b.bytes.size() << " bytes cuts a frame";
            EXPECT_EQ(b.bits, f.bits);
            EXPECT_EQ(b.channels, f.channels);
            EXPECT_EQ(b.rate, static_cast<int32_t>(f.rate));
        }
        EXPECT_EQ(sink.actions, (std::vector<int>{1, 0}));
        ASSERT_TRUE(api.Close(h));
    }
}

// Without a sound device (and without DMOD_WAVEOUT asking for the null one)
// a playback to the sound device is refused instead of running silently.
TEST_F(RiffPlayback, WithoutASoundDeviceThePlayFailsWithOutputError) {
    ::unsetenv("DMOD_WAVEOUT");
    platform::RefreshWaveOutDevices();
    for (const auto& device : platform::WaveOutDeviceList()) {
        if (device.backend != platform::WaveOutBackend::Null) GTEST_SKIP() << "this machine has sound: " << device.name;
    }
    OpenWav(CanonicalWav(PcmFormat{}, PatternBytes(4000)));
    EXPECT_FALSE(api.Play(h));
    EXPECT_EQ(api.LastError(h), errOutput);
    EXPECT_EQ(api.GetPlayerMode(h), pmReady);
}

TEST_F(RiffPlayback, RefusedBlockEndsThePlaybackWithOutputError) {
    sink.refuseDataAfter = 1;
    ToCallbacks();
    OpenWav(CanonicalWav(PcmFormat{}, PatternBytes(200000)));
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(sink.BlockCount(), 2u);
    EXPECT_EQ(api.LastError(h), errOutput);
    EXPECT_EQ(sink.actions, (std::vector<int>{1, 0}));
}

TEST_F(RiffPlayback, PlayRefusals) {
    OpenWav(CanonicalWav(PcmFormat{}, PatternBytes(1000)));
    ASSERT_TRUE(api.SetOutputMode(h, omCallback));
    ASSERT_TRUE(api.SetOutCB(h, &CallbackSink::Data, nullptr, &sink));
    EXPECT_FALSE(api.Play(h));
    EXPECT_EQ(api.LastError(h), errNoCallback);
    EXPECT_EQ(api.GetPlayerMode(h), pmReady);

    sink.refuseStart = true;
    ASSERT_TRUE(sink.Install(api.SetOutCB, h));
    EXPECT_FALSE(api.Play(h));
    EXPECT_EQ(api.LastError(h), errOutput);
    EXPECT_EQ(api.GetPlayerMode(h), pmReady);

    ASSERT_TRUE(api.SetOutputMode(h, omFile));
    ASSERT_TRUE(api.SetOutputName(h, "/nonexistent-dir/out.wav"));
    EXPECT_FALSE(api.Play(h));
    EXPECT_EQ(api.LastError(h), errOutput);
    EXPECT_EQ(api.GetPlayerMode(h), pmReady);
}

// Limits land on exact frames: the start limit on the first frame at or
// after its time, the end limit before the first frame at or after its time.
TEST_F(RiffPlayback, StartAndEndLimits) {
    const Bytes pcm = PatternBytes(6 * kCdBytesPerSecond);
    struct Case {
        std::uint32_t start, end;
        std::size_t firstByte, endByte;
    };
    const Case cases[] = {
        {0, 3000, 0, 3 * kCdBytesPerSecond},
        {0, 100, 0, 4410 * 4},
        {1500, 0, 66150 * 4, pcm.size()},
        {2500, 0, 110250 * 4, pcm.size()},
        {1500, 1750, 66150 * 4, 77175 * 4},
        {1, 2, 45 * 4, 89 * 4},  // 44.1 and 88.2 frames
        {10000, 0, 0, 0},  // past the end: nothing to deliver, and the playback ends
        {24348000, 0, 0, 0},  // far past the end, where 32-bit byte arithmetic lands at byte 19904
    };
    ToCallbacks();
    OpenWav(CanonicalWav(PcmFormat{}, pcm));
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "start " << c.start << " end " << c.end);
        {
            std::lock_guard lock(sink.mutex);
            sink.blocks.clear();
        }
        ASSERT_TRUE(api.SetLimits(h, c.start, c.end));
        if (!first) {
            ASSERT_TRUE(api.InitStream(h));
        }
        first = false;
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(api.LastError(h), errNone);
        const Bytes got = sink.AllBytes();
        const Bytes want(pcm.begin() + static_cast<std::ptrdiff_t>(c.firstByte),
                         pcm.begin() + static_cast<std::ptrdiff_t>(c.endByte));
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
    }
}

// A data chunk that declares more than the stream holds: the whole frames
// that are there go out, then the playback ends with errInput; the duration
// stays the declared one. Streaming writers' sizes and data that runs to the
// end are no cut.
TEST_F(RiffPlayback, DataCutOffEndsWithInputError) {
    const PcmFormat cd{};
    const Bytes pcm = PatternBytes(70000);
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t start, end;  // limits
        std::size_t firstByte, endByte;
        std::int32_t error;
        std::int32_t durationMs;
    };
    auto declaring = [&](std::uint32_t declared, std::size_t held) {
        return DeclaringDataSize(cd, Bytes(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(held)), declared);
    };
    const Case cases[] = {
        {"cut off mid-frame", declaring(70000, 50002), 0, 0, 0, 50000, errInput, 396},
        {"cut off, end limit before the cut", declaring(70000, 50001), 0, 100, 0, 17640, errNone, 396},
        {"cut off, start limit past the cut", declaring(70000, 50001), 300, 0, 0, 0, errInput, 396},
        {"data size 0 of a streaming writer", declaring(0, 50000), 0, 0, 0, 50000, errNone, 283},
        {"data size 0xFFFFFFFF of a streaming writer", declaring(0xFFFFFFFFu, 50000), 0, 0, 0, 50000, errNone, 283},
        {"odd data whose pad byte is missing", declaring(50001, 50001), 0, 0, 0, 50001, errNone, 283},
    };
    for (const bool callbacks : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << (callbacks ? ", callback input" : ", file input"));
            {
                std::lock_guard lock(sink.mutex);
                sink.blocks.clear();
            }
            ToCallbacks();
            MemoryStream mem;
            mem.bytes = c.file;
            ASSERT_TRUE(api.SetInputMode(h, callbacks ? imCallback : imFile));
            if (callbacks) {
                ASSERT_TRUE(mem.Install(api.SetInCB, h));
                ASSERT_TRUE(api.Open(h));
                ASSERT_TRUE(api.InitStream(h));
            } else {
                OpenWav(c.file);
            }
            EXPECT_EQ(api.GetSize(h), c.durationMs);
            ASSERT_TRUE(api.SetLimits(h, c.start, c.end));
            ASSERT_TRUE(api.Play(h));
            ASSERT_TRUE(WaitForEnd());
            EXPECT_EQ(api.LastError(h), c.error);
            const Bytes got = sink.AllBytes();
            EXPECT_EQ(got.size(), c.endByte - c.firstByte);
            EXPECT_TRUE(std::equal(got.begin(), got.end(), pcm.begin() + static_cast<std::ptrdiff_t>(c.firstByte)));
            EXPECT_TRUE(api.Close(h));
        }
    }
}

// Holds the playback after its first block so that the test can pause it.
class HeldPlayback : public RiffPlayback {
protected:
    void StartHeld(std::size_t bytes = 8 * kCdBytesPerSecond) {
        pcm = PatternBytes(bytes);
        sink.holdAfterFirstBlock = true;
        ToCallbacks();
        OpenWav(CanonicalWav(PcmFormat{}, pcm));
        ASSERT_TRUE(api.Play(h));
        ASSERT_TRUE(sink.WaitForBlocks(1));
        ASSERT_TRUE(api.Pause(h));
        EXPECT_EQ(api.GetPlayerMode(h), pmPaused);
        sink.Release();
    }
    // Where in the data the block starts.
    std::size_t OffsetOf(const CallbackSink::Block& b) {
        auto it = std::search(pcm.begin(), pcm.end(), b.bytes.begin(), b.bytes.end());
        return static_cast<std::size_t>(it - pcm.begin());
    }
    Bytes pcm;
};

TEST_F(HeldPlayback, SeekWhilePausedContinuesFromThere) {
    StartHeld();
    EXPECT_TRUE(api.SetPos(h, 2750));
    EXPECT_EQ(api.GetPos(h), 2750);
    for (int32_t pastEnd : {60000, 24348000}) {  // the second wraps to byte 19904 in 32 bits
        EXPECT_FALSE(api.SetPos(h, pastEnd)) << pastEnd;
        EXPECT_EQ(api.GetPos(h), 2750);
    }
    EXPECT_EQ(api.GetPlayerMode(h), pmPaused);
    const std::size_t before = sink.BlockCount();
    ASSERT_TRUE(api.Resume(h));
    ASSERT_TRUE(WaitForEnd());
    std::lock_guard lock(sink.mutex);
    ASSERT_GT(sink.blocks.size(), before);
    EXPECT_EQ(OffsetOf(sink.blocks[before]), 121275u * 4);
    EXPECT_EQ(api.LastError(h), errNone);
}

// A seek into the last, partial block still delivers that block.
TEST_F(HeldPlayback, SeekIntoTheLastPartialBlockDeliversTheTail) {
    StartHeld(3 * kCdBytesPerSecond + 8820);  // 3.05 s
    ASSERT_TRUE(api.SetPos(h, 3000));
    const std::size_t before = sink.BlockCount();
    ASSERT_TRUE(api.Resume(h));
    ASSERT_TRUE(WaitForEnd());
    Bytes afterSeek;
    {
        std::lock_guard lock(sink.mutex);
        for (std::size_t i = before; i < sink.blocks.size(); ++i)
            afterSeek.insert(afterSeek.end(), sink.blocks[i].bytes.begin(), sink.blocks[i].bytes.end());
    }
    const Bytes tail(pcm.begin() + 3 * kCdBytesPerSecond, pcm.end());
    EXPECT_EQ(afterSeek.size(), tail.size());
    EXPECT_TRUE(afterSeek == tail);
}

TEST_F(HeldPlayback, StopWhilePausedReturnsPromptly) {
    StartHeld();
    std::this_thread::sleep_for(100ms);  // the thread sits in its pause loop
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(api.Stop(h));
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, 2s) << "stop must not wait for the data to run out";
    EXPECT_EQ(api.GetPlayerMode(h), pmOpened);
    EXPECT_EQ(api.LastError(h), errNone);
    EXPECT_EQ(sink.actions, (std::vector<int>{1, 0})) << "end notice after a stop";
    EXPECT_FALSE(api.Stop(h));
    EXPECT_EQ(api.LastError(h), errWrongMode);
}

TEST_F(HeldPlayback, CloseWhilePlayingStopsFirst) {
    StartHeld();
    ASSERT_TRUE(api.Resume(h));
    EXPECT_TRUE(api.Close(h));
    EXPECT_EQ(api.GetPlayerMode(h), pmClosed);
    EXPECT_LT(sink.AllBytes().size(), pcm.size());
}

TEST_F(RiffPlayback, UnloadRightAfterTheEnd) {
    ToCallbacks();
    OpenWav(CanonicalWav(PcmFormat{}, PatternBytes(1000)));
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(api.DeInitModule(h));
    h = nullptr;
    api.library.Release();
}

TEST_F(RiffPlayback, EmptyDataOpensAndClosesTheOutput) {
    ToCallbacks();
    OpenWav(CanonicalWav(PcmFormat{}, {}));
    ASSERT_TRUE(api.Play(h));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(sink.BlockCount(), 0u);
    EXPECT_EQ(sink.actions, (std::vector<int>{1, 0}));
}

// Random transport requests from the caller's thread; every call returns and
// the instance always ends in a consistent mode.
TEST_F(RiffPlayback, RandomTransportSequencesNeverHang) {
    sink.keepBytes = false;
    ToCallbacks();
    WriteFile(dir.File("in.wav"), CanonicalWav(PcmFormat{}, PatternBytes(3 * kCdBytesPerSecond)));
    ASSERT_TRUE(api.SetInputName(h, dir.File("in.wav").c_str()));
    std::mt19937 random(12345);
    for (int sequence = 0; sequence < 1000; ++sequence) {
        if (api.GetPlayerMode(h) == pmClosed) {
            ASSERT_TRUE(api.Open(h));
        }
        const int32_t mode = api.GetPlayerMode(h);
        if (mode == pmOpened || mode == pmEnded) {
            ASSERT_TRUE(api.InitStream(h));
        }
        ASSERT_TRUE(api.Play(h));
        for (int step = 0; step < 6; ++step) {
            switch (random() % 7) {
                case 0: api.Pause(h); break;
                case 1: api.Resume(h); break;
                case 2: api.SetPos(h, static_cast<int32_t>(random() % 4000)); break;
                case 3: api.GetPos(h); break;
                case 4: api.Stop(h); break;
                case 5: api.Close(h); break;
                default: std::this_thread::sleep_for(std::chrono::microseconds(random() % 500)); break;
            }
        }
        if (random() % 2 == 0) {
            api.Close(h);
        } else {
            api.Stop(h);
        }
        const int32_t end = api.GetPlayerMode(h);
        ASSERT_TRUE(end == pmClosed || end == pmOpened) << "sequence " << sequence << " mode " << end;
        api.LastError(h);
    }
}

// A host that loads the module per file (load, play to the sound device,
// unload) must not grow: everything the library allocated goes with it.
TEST(ModuleUnload, LoadPlayUnloadCyclesLeaveNothingAllocated) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "counted in the normal and the address sanitizer builds";
#endif
    ::setenv("DMOD_WAVEOUT", "null", 1);
    TempDir dir;
    WriteFile(dir.File("in.wav"), CanonicalWav(PcmFormat{1, 1, 8000, 8}, PatternBytes(400)));
    const auto cycle = [&] {
        ModuleApi api;
        api.Load(BinPath("riffdec.dmod"));
        DmHandle h = api.InitModule();
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(api.SetInputName(h, dir.File("in.wav").c_str()));
        ASSERT_TRUE(api.Open(h));
        ASSERT_TRUE(api.InitStream(h));
        ASSERT_TRUE(api.Play(h));
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (api.GetPlayerMode(h) != pmEnded && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_EQ(api.LastError(h), errNone);
        EXPECT_TRUE(api.DeInitModule(h));
    };
#if defined(__SANITIZE_ADDRESS__)
    cycle();
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found memory the unloaded module left";
#else
    // The C library's own bookkeeping (thread and library slots) settles in
    // the first cycles and then grows by a few bytes now and then; a block
    // left behind per cycle (88 bytes and more) doubles the threshold.
    constexpr int kWarmUp = 10, kCounted = 30;
    constexpr std::size_t kThresholdPerCycle = 44;
    for (int i = 0; i < kWarmUp; ++i) cycle();
    const std::size_t before = mallinfo2().uordblks;
    for (int i = 0; i < kCounted; ++i) cycle();
    const std::size_t after = mallinfo2().uordblks;
    std::printf("%d load, play, unload cycles: %zd bytes more in use\n", kCounted,
                static_cast<std::ptrdiff_t>(after - before));
    EXPECT_LT(after, before + kCounted * kThresholdPerCycle)
        << (after - before) << " bytes more after " << kCounted << " cycles";
#endif
}

}  // namespace
