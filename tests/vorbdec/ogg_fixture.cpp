/*
 * Makes test inputs and reference decodes by running command-line tools and calling the Ogg and
 * Vorbis libraries directly. Tones start as PCM in a WAV, which oggenc turns into a file in the
 * test's folder; the decoding helpers return bare PCM bytes, so results can be compared without
 * headers. External programs go through one fork-and-exec helper, which looks them up on PATH.
 * Helpers that write files derive the names from the caller's, so reusing a name reuses its files.
 */
#include "ogg_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>

namespace vorbis_testing {

using namespace testing_support;

// Returns the exit status, 127 when the program could not be started, or -1 when fork or wait
// fails or a signal ended the child.
int RunTool(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execvp needs a null-terminated array. The pointers borrow from argv, which outlives the
    // call.
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    // The child must leave through exec or _exit; returning would run the rest of the tests twice,
    // and exit would flush stdio buffers copied from the parent.
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait without the child having ended, so EINTR means wait again.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes ToneWav(std::uint16_t channels, std::uint32_t rate, std::uint32_t frames) {
    Bytes pcm;
    pcm.reserve(static_cast<std::size_t>(frames) * channels * 2);
    for (std::uint32_t i = 0; i < frames; ++i) {
        for (std::uint16_t c = 0; c < channels; ++c) {
            // The product is a double before the division by rate, so no fraction is lost. A peak
            // of 9000 stays well inside the 16-bit range.
            const double v = 9000.0 * std::sin(2.0 * M_PI * ToneHz(c) * i / rate);
            PutLe16(pcm, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v))));
        }
    }
    return CanonicalWav(PcmFormat{1, channels, rate, 16}, pcm);
}

// Channel 0 gets 440 Hz, channel 1 660 Hz, channel 7 1980 Hz.
double ToneHz(unsigned channel) { return 220.0 * (channel + 2); }

std::string EncodeOgg(const TempDir& dir, const std::string& name, const Bytes& wav,
                      const std::vector<std::string>& options) {
    const std::string wavPath = dir.File(name + ".source.wav");
    const std::string oggPath = dir.File(name);
    WriteFile(wavPath, wav);
    std::vector<std::string> argv{"oggenc", "-Q", "-o", oggPath};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(wavPath);
    EXPECT_EQ(RunTool(argv), 0) << "oggenc failed for " << name;
    return oggPath;
}

Bytes OggdecPcm(const std::string& oggPath) {
    const std::string out = oggPath + ".oggdec.wav";
    // The exit status is ignored, so a damaged file yields whatever oggdec wrote.
    RunTool({"oggdec", "-Q", "-o", out, oggPath});
    return WavData(ReadFile(out));
}

Bytes VorbisfilePcm(const std::string& oggPath) {
    OggVorbis_File file;
    EXPECT_EQ(ov_fopen(oggPath.c_str(), &file), 0) << "libvorbisfile cannot open " << oggPath;
    Bytes pcm;
    char block[4096];
    int link = 0;
    // ov_read may return less than a full block; 0 is the end and a negative value an error. The
    // arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples.
    for (long got; (got = ov_read(&file, block, sizeof block, 0, 2, 1, &link)) != 0;) {
        EXPECT_GT(got, 0) << "libvorbisfile error " << got << " in " << oggPath;
        if (got < 0) break;
        pcm.insert(pcm.end(), block, block + got);
    }
    ov_clear(&file);
    return pcm;
}

Bytes FfmpegPcm(const std::string& oggPath) {
    const std::string out = oggPath + ".ffmpeg.raw";
    EXPECT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", oggPath, "-f", "s16le", "-acodec", "pcm_s16le", out}), 0)
        << "ffmpeg failed on " << oggPath;
    return ReadFile(out);
}

std::string DataFile(const std::string& name) { return std::string(DMOD_TEST_DATA_DIR) + "/" + name; }

Bytes WavData(const Bytes& wav) {
    // Chunks start after the 12-byte RIFF header. With a 16-byte fmt chunk at 12, the next starts
    // at 12 + 8 + 16 = 36.
    std::size_t at = 12;
    while (at + 8 <= wav.size()) {
        const std::uint32_t size = Le32At(wav, at + 4);
        if (std::memcmp(wav.data() + at, "data", 4) == 0) {
            // A size field that claims more than the file holds is cut to the file's end.
            const std::size_t end = std::min<std::size_t>(wav.size(), at + 8 + size);
            return Bytes(wav.begin() + static_cast<std::ptrdiff_t>(at + 8), wav.begin() + static_cast<std::ptrdiff_t>(end));
        }
        // Odd-sized chunks carry a pad byte: size 5 advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1u);
    }
    return {};
}

std::vector<std::size_t> PageOffsets(const Bytes& ogg) {
    std::vector<std::size_t> pages;
    // Adding to i, not subtracting from size(), keeps inputs under four bytes from wrapping
    // around.
    for (std::size_t i = 0; i + 4 <= ogg.size(); ++i) {
        if (std::memcmp(ogg.data() + i, "OggS", 4) == 0) pages.push_back(i);
    }
    return pages;
}

Bytes ForeignOggStream() {
    ogg_stream_state stream;
    ogg_stream_init(&stream, 4321);
    unsigned char payload[] = "OpusHead-like packet that is no Vorbis header";
    ogg_packet packet{};
    packet.packet = payload;
    packet.bytes = sizeof payload;
    packet.b_o_s = 1;
    packet.e_o_s = 1;
    ogg_stream_packetin(&stream, &packet);
    Bytes out;
    ogg_page page;
    // Flush emits a page even though the packet does not fill one. The page points into the
    // stream's own buffers, so it is copied before the next call and the clear.
    while (ogg_stream_flush(&stream, &page) != 0) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
    ogg_stream_clear(&stream);
    return out;
}

}  // namespace vorbis_testing
