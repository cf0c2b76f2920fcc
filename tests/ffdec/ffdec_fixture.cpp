/*
 * Runs ffmpeg, sox and other encoders to make test audio and the PCM to compare against, and keeps
 * the results for the life of the process. Files go into one temporary folder, and the functions
 * that make or decode them remember their results in static maps. Entries are never erased, so the
 * references handed out stay valid. EncodedBy builds on Encoded for its WAV input, while
 * ChannelPitch and Between only compute on PCM already in memory.
 */
#include "ffdec_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>

#include "ogg_fixture.h"  // RunTool
#include "sample_time.h"
#include "temp_dir.h"

namespace ffdec_testing {

namespace {

testing_support::TempDir& Folder() {
    static auto* dir = new testing_support::TempDir();  // outlives every test; removed at exit
    static const struct Remover {
        ~Remover() { delete dir; }
    } remover;
    return *dir;
}

// Makes one shell word: a quote inside closes the string, adds an escaped quote and reopens it, so
// it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Returns what the command prints, or an empty string when the pipe does not open. The exit status
// and error output are dropped. pclose waits for the command, so files it writes are complete on
// return.
std::string ToolOutput(const std::vector<std::string>& argv) {
    std::string command;
    for (const auto& a : argv) command += Quoted(a) + ' ';
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + "2>/dev/null").c_str(), "r"), &::pclose);
    std::string out;
    if (!pipe) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
    return out;
}

// Little-endian bytes go to the top of the word: for 16 bits the shifts are 16 and 24, so 00 40
// gives 0x40000000. One threshold then fits every depth.
std::int32_t SampleAt(const Bytes& pcm, std::size_t at, std::uint32_t bytes) {
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(pcm[at + i]) << (8 * (i + 4 - bytes));
    return static_cast<std::int32_t>(v);  // scaled to 32 bits, sign included
}

}  // namespace

// Keep these values in step with AllTexts, which tests expect back from a file tagged with them.
std::vector<std::string> AllTags() {
    return {"-metadata", "title=A title é", "-metadata", "artist=An artist", "-metadata", "album=An album",
            "-metadata", "copyright=2026 Someone", "-metadata", "comment=A comment", "-metadata", "genre=Ambient",
            "-metadata", "date=2001"};
}

DmTextInfo AllTexts() {
    return testing_support::Texts("A title é", "An artist", "An album", "2026 Someone", "A comment", "Ambient", "2001");
}

// The name alone is the key: a second call with another tone or other options gets the first file,
// so different content needs a different name.
const std::string& Encoded(const std::string& name, const Tone& tone, const std::vector<std::string>& options) {
    static std::map<std::string, std::string> made;
    auto it = made.find(name);
    if (it == made.end()) it = made.emplace(name, media_testing::EncodeTone(Folder(), name, tone, options)).first;
    return it->second;
}

const std::string& EncodedBy(const std::string& name, const Tone& tone, const std::vector<std::string>& tool) {
    static std::map<std::string, std::string> made;
    auto it = made.find(name);
    if (it == made.end()) {
        const std::string& wav = Encoded(name + ".wav", tone, {"-c:a", "pcm_s16le"});
        const std::string path = SharedFile(name);
        std::vector<std::string> argv = tool;
        // Only whole arguments are replaced; "IN" inside a longer one stays.
        for (std::string& a : argv) a = a == "IN" ? wav : a == "OUT" ? path : a;
        EXPECT_EQ(vorbis_testing::RunTool(argv), 0) << tool.front() << " failed for " << name;
        it = made.emplace(name, path).first;
    }
    return it->second;
}

std::string SharedFile(const std::string& name) { return Folder().File(name); }

// The file must be final before the first call, since a later rewrite would still get the old PCM.
const Bytes& Reference(const std::string& path, const std::string& rawFormat) {
    static std::map<std::string, Bytes> decoded;
    const std::string key = path + "|" + rawFormat;
    auto it = decoded.find(key);
    if (it == decoded.end()) it = decoded.emplace(key, media_testing::FfmpegPcm(path, rawFormat)).first;
    return it->second;
}

const Bytes& StreamReference(const std::string& path) {
    static std::map<std::string, Bytes> decoded;
    auto it = decoded.find(path);
    if (it == decoded.end()) {
        const std::string out = path + ".stream.s16le";
        // The inner shell takes "sh" as $0, out as $1 and path as $2. Reading through pipe:0 makes
        // ffmpeg treat the input as unseekable.
        ToolOutput({"sh", "-c", "ffmpeg -nostdin -y -v error -i pipe:0 -f s16le \"$1\" < \"$2\"", "sh", out, path});
        it = decoded.emplace(path, testing_support::ReadFile(out)).first;
    }
    return it->second;
}

std::optional<double> ProbedSeconds(const std::string& path) {
    const std::string out = ToolOutput(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", path});
    try {
        return std::stod(out);
    } catch (const std::exception&) {
        return std::nullopt;  // "N/A"
    }
}

// Two crossings make one period. Five crossings from frame 100 to frame 300 at 44100 Hz give 4 / 2
// * 44100 / 200 = 441 Hz.
double ChannelPitch(const Bytes& pcm, std::uint32_t channels, std::uint32_t bits, std::uint32_t channel,
                    std::uint32_t rate) {
    // Crossings of a band around zero, so that the near-silence an encoder
    // puts before and after the tone does not count.
    constexpr std::int32_t kBand = 1 << 28;  // an eighth of full scale; the tone reaches a quarter
    const std::uint32_t bytes = bits / 8;
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * bytes;
    const std::size_t frames = pcm.size() / frameBytes;
    int side = 0;
    std::size_t crossings = 0, first = 0, last = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::int32_t v = SampleAt(pcm, f * frameBytes + channel * bytes, bytes);
        const int now = v > kBand ? 1 : v < -kBand ? -1 : 0;
        // Samples inside the band leave side alone, so high, zero, high counts nothing and high,
        // zero, low counts once.
        if (now == 0 || now == side) continue;
        if (side != 0) {
            if (crossings++ == 0) first = f;
            last = f;
        }
        side = now;
    }
    // One crossing spans no time, and last - first would be zero.
    if (crossings < 2) return 0;
    return static_cast<double>(crossings - 1) / 2 * rate / static_cast<double>(last - first);
}

Bytes Between(const Bytes& pcm, std::uint32_t frameBytes, std::uint32_t rate, std::uint32_t startMs,
              std::uint32_t endMs) {
    const std::size_t from = platform::FrameAtMs(startMs, rate) * frameBytes;
    if (endMs == 0) return media_testing::Slice(pcm, from);
    const std::size_t to = platform::FrameAtMs(endMs, rate) * frameBytes;
    // Equal limits give no bytes, and the test keeps the unsigned difference from wrapping.
    return to > from ? media_testing::Slice(pcm, from, to - from) : Bytes{};
}

const std::string& SoxConverted(const std::string& source, const std::string& name,
                                const std::vector<std::string>& options) {
    static std::map<std::string, std::string> made;
    auto it = made.find(name);
    if (it == made.end()) {
        const std::string path = SharedFile(name);
        std::vector<std::string> argv{"sox", source};
        // sox applies format options to the file named after them, so they stand between source
        // and output.
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(path);
        EXPECT_EQ(vorbis_testing::RunTool(argv), 0) << "sox failed for " << name;
        it = made.emplace(name, path).first;
    }
    return it->second;
}

}  // namespace ffdec_testing
