// The player over the real wave module: the converter's road (a WAV file
// converted to a WAV file) and the caller's stream read through the input
// events and delivered through OnOutput, byte for byte.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "memory_stream.h"
#include "module_api.h"
#include "temp_dir.h"
#include "vx_player.h"
#include "wav_file.h"

using namespace testing_support;
using player::TVxaException;
using player::TVxPlayer;
using namespace std::chrono_literals;

namespace {

// The body of the first chunk with this id in a RIFF/WAVE file; empty when
// there is none or it runs past the end.
Bytes ChunkBody(const Bytes& file, const char* id) {
    // The first 12 bytes are the RIFF id, the size and the WAVE id. The loop condition guarantees
    // a whole 8-byte chunk header, so the id and size can be read without a further check.
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = Le32At(file, at + 4);
        if (std::equal(id, id + 4, file.begin() + static_cast<std::ptrdiff_t>(at))) {
            // The size comes from the file, so it is compared with the real length before an
            // iterator is formed from it.
            if (at + 8 + size > file.size()) return {};
            const auto body = file.begin() + static_cast<std::ptrdiff_t>(at + 8);
            return Bytes(body, body + size);
        }
        // Chunks start at even offsets and the pad byte is not part of the size: a chunk of 20001
        // bytes advances by 8 + 20001 + 1 = 20010.
        at += 8 + size + (size & 1);
    }
    return {};
}

// Members are destroyed in reverse order, so the player goes before the folder that holds its
// files.
class PlayerOverRiffdec : public ::testing::Test {
protected:
    PlayerOverRiffdec() { p.SetPathToDLL(BinPath("riffdec.dmod")); }

    // Polls as the converter does, but gives up after a while.
    void PlayToEnd() {
        p.Play();
        // The steady clock keeps the limit true even if the system time is changed during a run.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (p.GetPlayerMode() != pmEnded) {
            // A failed ASSERT returns from PlayToEnd only; the calling test carries on with its
            // remaining checks and still unloads the module.
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "playback did not end";
            std::this_thread::sleep_for(2ms);
        }
    }

    TempDir dir;
    TVxPlayer p;
};

TEST_F(PlayerOverRiffdec, ConvertsAWavFileToAWavFile) {
    struct Case {
        const char* name;
        PcmFormat format;
        std::size_t bytes;
    };
    // The odd 20001 bytes need a pad byte after the data chunk, and 70000 bytes are more than the
    // eight buffers of 8196 set below hold together (65568).
    const Case cases[] = {{"8-bit mono", {1, 1, 8000, 8}, 20001}, {"16-bit stereo", {1, 2, 44100, 16}, 70000}};
    // The converter's settings, stored before the module is loaded.
    p.SetInputMode(imFile);
    // These are set once for both cases, so they also have to survive the unload and the second
    // load.
    p.SetOutputMode(omFile);
    p.SetOutputDevNum(-1);
    p.SetBuffersCount(8);
    p.SetBufferSize(8196);
    p.SetPriority(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes pcm = PatternBytes(c.bytes);
        const Bytes input = CanonicalWav(c.format, pcm);
        WriteFile(dir.File("in.wav"), input);

        p.LoadModule();
        p.SetInputName(dir.File("in.wav"));
        p.Open();
        p.InitStream();
        // The output name is given only after the stream is ready, so it has to take effect as
        // late as just before Play.
        p.SetOutputName(dir.File("in.out.wav"));
        PlayToEnd();
        // Reaching pmEnded does not say that playback went well; the error is asked for while the
        // module is still loaded.
        EXPECT_EQ(p.ReadModuleLastError(), errNone);
        p.UnloadModule();

        // The file is read after the unload, when the module can no longer be writing to it.
        const Bytes written = ReadFile(dir.File("in.out.wav"));
        EXPECT_EQ(ChunkBody(written, "data"), pcm);
        const Bytes fmt = ChunkBody(written, "fmt ");
        // The fields read below end at byte 14 + 2 = 16, so a shorter chunk has to stop the test
        // here.
        ASSERT_GE(fmt.size(), 16u);
        EXPECT_EQ(Le16At(fmt, 2), c.format.channels);
        EXPECT_EQ(Le32At(fmt, 4), c.format.rate);
        EXPECT_EQ(Le16At(fmt, 14), c.format.bits);
    }
}

// The caller's stream behind the input events; UserData must come back as
// the value the open event chose.
class CallbackStream {
public:
    explicit CallbackStream(Bytes bytes) {
        stream_.bytes = std::move(bytes);
        stream_.streamData = 42;
    }

    // The handlers capture this, so the object must neither move nor go away while the player may
    // still call them. The test unloads the module before its locals are destroyed.
    void AttachTo(TVxPlayer& p) {
        p.OnInputOpen = [this](TVxPlayer&, int32_t& userData, bool& canSetPos, bool& success) {
            // MemoryStream answers with a DmBool and the event wants a bool, so the flag goes
            // through a local and each result is compared with 0.
            DmBool canSeek = 0;
            success = MemoryStream::Open(&stream_, &userData, &canSeek) != 0;
            canSetPos = canSeek != 0;
        };
        p.OnInputClose = [this](TVxPlayer&, int32_t userData, bool& success) {
            success = MemoryStream::Close(&stream_, userData) != 0;
        };
        p.OnInputGetSize = [this](TVxPlayer&, int32_t userData, int32_t& size, bool& success) {
            success = MemoryStream::GetSize(&stream_, userData, &size) != 0;
        };
        p.OnInputSeek = [this](TVxPlayer&, int32_t userData, int32_t& newPos, int32_t mode, bool& success) {
            success = MemoryStream::Seek(&stream_, userData, &newPos, mode) != 0;
        };
        p.OnInputRead = [this](TVxPlayer&, int32_t userData, void* buffer, int32_t toRead, int32_t& read,
                               bool& success) {
            success = MemoryStream::Read(&stream_, userData, buffer, toRead, &read) != 0;
        };
    }

    int Closes() const { return stream_.closes.load(); }

private:
    MemoryStream stream_;
};

// OnOutput and the start and end notices, collected on the playback thread.
class OutputCollector {
public:
    // The handlers run on the playback thread while the test thread may read: counters are atomic,
    // and bytes and format share one lock.
    void AttachTo(TVxPlayer& p) {
        p.OnOutputInit = [this](TVxPlayer&, bool&) { ++inits_; };
        p.OnOutputDone = [this](TVxPlayer&, bool&) { ++dones_; };
        p.OnOutput = [this](TVxPlayer&, void* data, int32_t bits, int32_t channels, int32_t rate, int32_t size,
                            bool&) {
            std::lock_guard guard(lock_);
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            // The bytes are copied during the call, in order of arrival, so the collector never
            // holds on to the caller's buffer.
            collected_.insert(collected_.end(), bytes, bytes + size);
            format_ = PcmFormat{1, static_cast<std::uint16_t>(channels), static_cast<std::uint32_t>(rate),
                                static_cast<std::uint16_t>(bits)};
        };
    }
    // Returns a copy made under the lock, so the result stays steady even if another block
    // arrives.
    Bytes Collected() {
        std::lock_guard guard(lock_);
        return collected_;
    }
    PcmFormat Format() {
        std::lock_guard guard(lock_);
        return format_;
    }
    int Inits() const { return inits_.load(); }
    int Dones() const { return dones_.load(); }

private:
    std::mutex lock_;
    Bytes collected_;
    PcmFormat format_{};
    std::atomic<int> inits_{0}, dones_{0};
};

TEST_F(PlayerOverRiffdec, CallbackInputToOnOutputByteForByte) {
    const PcmFormat format{1, 2, 22050, 16};
    // A 16-bit stereo frame has 4 bytes, so 90002 bytes are 22500 frames and 2 bytes over; that
    // broken last frame must be delivered too.
    const Bytes pcm = PatternBytes(90002);
    CallbackStream input(CanonicalWav(format, pcm));
    OutputCollector output;
    // Events and modes are in place before LoadModule, so the player has to pass them on to the
    // module it loads later.
    input.AttachTo(p);
    output.AttachTo(p);
    p.SetInputMode(imCallback);
    p.SetOutputMode(omCallback);

    p.LoadModule();
    p.Open();
    p.InitStream();
    PlayToEnd();
    EXPECT_EQ(p.ReadModuleLastError(), errNone);
    p.UnloadModule();

    // EXPECT_TRUE with the two sizes keeps a mismatch readable, where EXPECT_EQ would print sample
    // bytes.
    EXPECT_TRUE(output.Collected() == pcm) << output.Collected().size() << " of " << pcm.size() << " bytes";
    EXPECT_EQ(output.Format().channels, 2);
    EXPECT_EQ(output.Format().rate, 22050u);
    EXPECT_EQ(output.Format().bits, 16);
    EXPECT_EQ(output.Inits(), 1);
    EXPECT_EQ(output.Dones(), 1);
    // Counted after the unload, so closing at the end of playback and again while unloading would
    // show as 2.
    EXPECT_EQ(input.Closes(), 1);
}

TEST_F(PlayerOverRiffdec, CallbackInputWithoutOpenHandlerFailsTheOpen) {
    p.SetInputMode(imCallback);
    p.LoadModule();
    try {
        p.Open();
        // ADD_FAILURE does not leave the test, so the mode below is checked either way.
        ADD_FAILURE() << "opened";
    } catch (const TVxaException& e) {
        EXPECT_EQ(e.ErrorCode(), errInput);
        EXPECT_STREQ(e.what(), "Input stream failure");
    }
    // A failed open must not leave the player looking open.
    EXPECT_EQ(p.GetPlayerMode(), pmClosed);
}

}  // namespace
