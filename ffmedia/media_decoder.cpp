#include "media_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>

#include "avio_bridge.h"
#include "media_error.h"
#include "mp3_length.h"
#include "ogg_layout.h"
#include "pcm_converter.h"

namespace ffmedia {

namespace {

using Kind = MediaError::Kind;

// Receive errors in a row after which a decoder counts as broken rather
// than as meeting damaged frames.
constexpr int kMaxDecodeErrorsInARow = 64;

// Nothing the stream names (a reference to another file, a playlist entry)
// is opened: the decoder reads its one source only.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// FFmpeg tells of every damaged frame on the standard error; a decoder in a
// host's process stays quiet unless the host chose a log level itself.
void QuietenFfmpegOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_FATAL);
    });
}

std::uint32_t OutputBits(const AVCodecContext& codec, SampleDepth depth, bool lossless) {
    if (depth != SampleDepth::LosslessSource || !lossless) return 16;
    int bits = codec.bits_per_raw_sample;
    if (bits <= 0) bits = av_get_bytes_per_sample(codec.sample_fmt) * 8;
    if (bits > 24) return 32;
    return bits > 16 ? 24 : 16;
}

// Whether a decoder opened with a must be opened again for b: a chained Ogg
// file's next link brings its own headers (and perhaps another channel
// count or rate), which a running decoder would not read.
bool NewDecoderNeeded(const AVCodecParameters& a, const AVCodecParameters& b) {
    if (a.sample_rate != b.sample_rate || a.ch_layout.nb_channels != b.ch_layout.nb_channels) return true;
    if (a.extradata_size != b.extradata_size) return true;
    return a.extradata_size > 0 && std::memcmp(a.extradata, b.extradata, static_cast<std::size_t>(a.extradata_size)) != 0;
}

// A timestamp span counts as short of a stated one beyond this (ticks of a
// millisecond, at least one).
std::int64_t ShortfallTolerance(AVRational tb) {
    return std::max<std::int64_t>(1, av_rescale_q(2, AVRational{1, 1000}, tb));
}

}  // namespace

struct MediaDecoder::Impl {
    ~Impl() {
        avcodec_parameters_free(&firstParameters);
        avcodec_parameters_free(&decoderParameters);
        av_packet_free(&heldPacket);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    void OpenContainer(std::unique_ptr<ByteSource> source, const OpenOptions& options);
    void OpenCodec(const OpenOptions& options);
    void MakeCodecContext(const AVCodecParameters& parameters);
    void StartOutput(const OpenOptions& options);
    void ReadLengths();
    // Sample frames of the output the stream plays, when its container says so.
    std::optional<std::uint64_t> PlayedFrames() const;
    bool ContainerIs(const char* name) const { return std::strstr(format->iformat->name, name) != nullptr; }
    [[noreturn]] void Refuse(const char* what) const {
        throw MediaError(io->sourceFailed() ? Kind::Io : Kind::NotAudio, what);
    }

    // The next decoded frame into frame; false once the decoder is drained.
    bool DecodeFrame();
    // Once the previous decoder gave all it held: a new one for the next
    // link, fed the packet that began it.
    void StartNextLink();
    // At the end of the data: whether it ended before its container said.
    void NoteDataEnd();
    // Decodes the next frame into pending, at sample frame index (or, when
    // index is empty, right after the previous one); false at the end.
    bool NextPending();
    void TakeFrame(std::uint64_t index);
    std::uint32_t FrameBytes() const { return info.pcm.FrameBytes(); }
    std::uint64_t Position() const { return pendingFrame + pendingOffset / FrameBytes(); }

    // Seeking. Each leaves pending at a frame whose index is known, at or
    // before target; false when the stream cannot be put there.
    bool SeekNear(std::uint64_t target);
    bool Rewind();
    void ResetDecoder();
    std::optional<std::uint64_t> FrameIndexOf(const AVFrame& f) const;
    // Decodes forward to target; false when the stream ends first.
    bool SkipTo(std::uint64_t target);
    bool MoveTo(std::uint64_t target) { return SeekNear(target) && SkipTo(target); }

    std::unique_ptr<AvioBridge> io;
    AVFormatContext* format = nullptr;
    const AVCodec* decoder = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* heldPacket = nullptr;  // the first packet of a new link, while the old decoder drains
    AVCodecParameters* firstParameters = nullptr;    // the first link's, for a decoder from the start
    AVCodecParameters* decoderParameters = nullptr;  // what the running decoder was opened with
    std::unique_ptr<PcmConverter> converter;
    StreamInfo info;

    // Timestamps: the first frame's, and whether one tick is longer than a
    // sample (then a frame's index is found on the grid of fixed-size frames).
    std::int64_t firstPts = AV_NOPTS_VALUE;
    // The first packet's, where a rewind goes: before the first frame that
    // sounds there may be packets that only prime the decoder (AAC).
    std::int64_t firstPacketTs = AV_NOPTS_VALUE;
    bool coarseTimestamps = false;
    int fixedFrameSize = 0;
    std::uint64_t seekPreroll = 0;  // frames decoded before a seek target, to warm the decoder up

    // What the pages of an Ogg file and the header of an MP3 tell.
    std::optional<OggEnd> oggEnd;
    std::vector<OggLink> oggLinks;  // of a chain, when the source can seek
    std::optional<Mp3Header> mp3;
    bool mp3Cut = false;  // the file ends before the frames its header counts
    bool chained = false;  // timestamps start again with each link: seeks decode from the start
    // Where the PCM stops short of what the decoder gives (the encoder's
    // padding an MP4 edit list leaves out).
    std::optional<std::uint64_t> playEnd;
    // The end of the latest packet read (timestamp plus duration).
    std::int64_t packetEnd = AV_NOPTS_VALUE;
    std::int64_t lastPacketPts = AV_NOPTS_VALUE;
    bool isOgg = false;
    bool endedShort = false;

    bool draining = false;
    bool switching = false;  // the decoder drains before the next link's
    bool ended = false;
    int errorsInARow = 0;
    std::vector<std::uint8_t> pending;  // converted PCM of the current frame
    std::size_t pendingOffset = 0;
    std::uint64_t pendingFrame = 0;     // index of pending's first sample frame
};

// --- opening ---------------------------------------------------------------------

void MediaDecoder::Impl::OpenContainer(std::unique_ptr<ByteSource> source, const OpenOptions& options) {
    // Before FFmpeg reads: each looks at a few pages or one frame, and only
    // where the source starts as its format does.
    oggEnd = ReadOggEnd(*source);
    mp3 = ReadMp3Header(*source);
    if (mp3 && mp3->framesEnd) {
        const auto size = source->Size();
        mp3Cut = size && *size < *mp3->framesEnd;
    }
    io = std::make_unique<AvioBridge>(std::move(source));
    format = avformat_alloc_context();
    packet = av_packet_alloc();
    heldPacket = av_packet_alloc();
    frame = av_frame_alloc();
    if (format == nullptr || packet == nullptr || heldPacket == nullptr || frame == nullptr)
        throw MediaError(Kind::Io, "no memory");
    format->pb = io->context();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = &RefuseNestedOpen;
    if (options.formats != nullptr) format->format_whitelist = av_strdup(options.formats);
    if (avformat_open_input(&format, "", nullptr, nullptr) < 0) Refuse("not a media file FFmpeg reads");
    if (avformat_find_stream_info(format, nullptr) < 0) Refuse("the streams cannot be read");
}

void MediaDecoder::Impl::OpenCodec(const OpenOptions& options) {
    const AVCodec* found = nullptr;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &found, 0);
    if (index < 0 || found == nullptr) Refuse("no audio stream FFmpeg decodes");
    decoder = found;
    stream = format->streams[index];
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != index) format->streams[i]->discard = AVDISCARD_ALL;
    }
    firstParameters = avcodec_parameters_alloc();
    if (firstParameters == nullptr || avcodec_parameters_copy(firstParameters, stream->codecpar) < 0)
        throw MediaError(Kind::Io, "no memory");
    MakeCodecContext(*firstParameters);

    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->codec_id);
    info.lossless = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_LOSSLESS) != 0;
    info.pcm.bits = OutputBits(*codec, options.depth, info.lossless);
    info.codec = decoder->name;
    info.container = format->iformat->name;
}

void MediaDecoder::Impl::MakeCodecContext(const AVCodecParameters& parameters) {
    avcodec_free_context(&codec);
    codec = avcodec_alloc_context3(decoder);
    if (decoderParameters == nullptr) decoderParameters = avcodec_parameters_alloc();
    if (codec == nullptr || decoderParameters == nullptr || avcodec_parameters_copy(decoderParameters, &parameters) < 0)
        throw MediaError(Kind::Io, "no memory");
    const bool filled = avcodec_parameters_to_context(codec, &parameters) >= 0;
    if (filled) {
        // A parser may have renamed the stream's codec since the open (AC-3
        // that turns into E-AC-3): the decoder chosen then decodes it again.
        codec->codec_id = decoder->id;
        codec->pkt_timebase = stream->time_base;
        codec->thread_count = 1;
    }
    if (!filled || avcodec_open2(codec, decoder, nullptr) < 0) {
        // A context that did not open cannot even be flushed: keep none.
        avcodec_free_context(&codec);
        Refuse("the audio stream cannot be decoded");
    }
}

// The output takes the first frame's rate and layout: the decoder knows them
// surely only once it has decoded something.
void MediaDecoder::Impl::StartOutput(const OpenOptions&) {
    if (!DecodeFrame()) Refuse("the audio stream holds nothing to decode");
    if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) Refuse("the audio stream has no format");
    AVChannelLayout layout = OutputLayout(frame->ch_layout);
    info.pcm.rate = static_cast<std::uint32_t>(frame->sample_rate);
    info.pcm.channels = static_cast<std::uint32_t>(layout.nb_channels);
    converter = std::make_unique<PcmConverter>(info.pcm, layout);
    av_channel_layout_uninit(&layout);

    const AVRational tb = stream->time_base;
    firstPts = frame->best_effort_timestamp;
    coarseTimestamps = static_cast<std::int64_t>(tb.num) * info.pcm.rate > tb.den;
    fixedFrameSize = codec->frame_size > 0 ? codec->frame_size : 0;
    seekPreroll = std::max<std::uint64_t>({static_cast<std::uint64_t>(std::max(codec->seek_preroll, 0)),
                                           info.pcm.rate / 5, 4ull * static_cast<std::uint64_t>(fixedFrameSize)});
    TakeFrame(0);
    ReadLengths();
    const std::int64_t bitRate = format->bit_rate > 0 ? format->bit_rate : stream->codecpar->bit_rate;
    info.bitRate = static_cast<std::uint32_t>(std::clamp<std::int64_t>(bitRate, 0, 0xFFFFFFFF));
    info.seekable = io->seekable();
}

// The length is what plays: without the pre-skip an Ogg Opus or WebM stream
// counts in its timestamps, without the delay and padding a LAME header
// names, and within an MP4 edit list.
void MediaDecoder::Impl::ReadLengths() {
    isOgg = ContainerIs("ogg");
    // FFmpeg states no length for a chain: its pages do.
    if (isOgg && stream->duration == AV_NOPTS_VALUE && io->seekable()) {
        io->Inspect([this](ByteSource& source) { oggLinks = ReadOggLinks(source); });
        chained = oggLinks.size() > 1;
    }
    const auto played = PlayedFrames();
    std::optional<std::int64_t> ms;
    if (played) {
        ms = static_cast<std::int64_t>(*played * 1000 / info.pcm.rate);
    } else if (format->duration != AV_NOPTS_VALUE && format->duration >= 0) {
        const std::int64_t padding = codec->sample_rate > 0 ? av_rescale(stream->codecpar->initial_padding, AV_TIME_BASE,
                                                                          codec->sample_rate)
                                                            : 0;
        ms = av_rescale(std::max<std::int64_t>(format->duration - padding, 0), 1000, AV_TIME_BASE);
    }
    if (ms) info.durationMs = static_cast<std::uint32_t>(std::min<std::int64_t>(*ms, 0x7FFFFFFF));
    if (played && ContainerIs("mov")) playEnd = played;
}

std::optional<std::uint64_t> MediaDecoder::Impl::PlayedFrames() const {
    const auto rate = static_cast<std::int64_t>(info.pcm.rate);
    if (chained) {
        std::uint64_t total = 0;
        for (const OggLink& link : oggLinks) {
            total += static_cast<std::uint64_t>(av_rescale(static_cast<std::int64_t>(link.frames), rate, link.rate));
        }
        return total;
    }
    if (ContainerIs("mp3") && mp3) return mp3->playedFrames;
    if (format->duration_estimation_method != AVFMT_DURATION_FROM_STREAM || stream->duration == AV_NOPTS_VALUE ||
        stream->duration <= 0) {
        return std::nullopt;
    }
    std::int64_t frames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, static_cast<int>(rate)});
    if (codec->sample_rate > 0) frames -= av_rescale(stream->codecpar->initial_padding, rate, codec->sample_rate);
    return static_cast<std::uint64_t>(std::max<std::int64_t>(frames, 0));
}

// Each container by what it states surely: an Ogg file's last page, an MP3
// header's byte count (an MP3's timestamps only count the frames found, so
// damage in the middle would look like a cut), elsewhere the timestamps of
// the last packet against the stated length.
void MediaDecoder::Impl::NoteDataEnd() {
    if (ContainerIs("ogg")) {
        endedShort = oggEnd && !oggEnd->endsWithStreamEnd;
        return;
    }
    if (ContainerIs("mp3")) {
        endedShort = mp3Cut;
        return;
    }
    if (format->duration_estimation_method != AVFMT_DURATION_FROM_STREAM || stream->duration == AV_NOPTS_VALUE ||
        stream->duration <= 0 || packetEnd == AV_NOPTS_VALUE || firstPacketTs == AV_NOPTS_VALUE) {
        return;
    }
    endedShort = packetEnd - firstPacketTs + ShortfallTolerance(stream->time_base) < stream->duration;
}

// --- decoding --------------------------------------------------------------------

bool MediaDecoder::Impl::DecodeFrame() {
    if (codec == nullptr) throw MediaError(Kind::Decode, "the decoder could not start again");
    for (;;) {
        const int received = avcodec_receive_frame(codec, frame);
        if (received == 0) {
            errorsInARow = 0;
            if (frame->nb_samples > 0) return true;
            av_frame_unref(frame);
            continue;
        }
        if (received == AVERROR_EOF) {
            if (!switching) return false;
            StartNextLink();
            continue;
        }
        if (received != AVERROR(EAGAIN)) {
            // A damaged frame found late; the next one may be sound.
            if (received == AVERROR(ENOMEM) || ++errorsInARow > kMaxDecodeErrorsInARow)
                throw MediaError(Kind::Decode, "the decoder failed");
            continue;
        }
        if (draining) return false;

        if (av_read_frame(format, packet) < 0) {
            if (io->sourceFailed()) throw MediaError(Kind::Io, "the input cannot be read");
            // The end, or data that cannot be demuxed any further: what the
            // decoder holds still comes out.
            NoteDataEnd();
            avcodec_send_packet(codec, nullptr);
            draining = true;
            continue;
        }
        if (packet->stream_index != stream->index) {
            av_packet_unref(packet);
            continue;
        }
        if (firstPacketTs == AV_NOPTS_VALUE) firstPacketTs = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if (packet->pts != AV_NOPTS_VALUE && (packetEnd == AV_NOPTS_VALUE || packet->pts + packet->duration > packetEnd))
            packetEnd = packet->pts + packet->duration;
        // Each link of a chained Ogg file is a stream of its own, decoded
        // from a fresh start: its timestamps start again.
        const bool linkStarts = isOgg && packet->pts != AV_NOPTS_VALUE && lastPacketPts != AV_NOPTS_VALUE &&
                                packet->pts < lastPacketPts;
        if (packet->pts != AV_NOPTS_VALUE) lastPacketPts = packet->pts;
        if (linkStarts || NewDecoderNeeded(*decoderParameters, *stream->codecpar)) {
            av_packet_move_ref(heldPacket, packet);
            avcodec_send_packet(codec, nullptr);
            switching = true;
            chained = true;
            continue;
        }
        const int sent = avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
        if (sent == AVERROR(ENOMEM)) throw MediaError(Kind::Decode, "no memory for decoding");
        // Any other refusal is a damaged packet: skipped, as ffmpeg does.
    }
}

void MediaDecoder::Impl::StartNextLink() {
    switching = false;
    MakeCodecContext(*stream->codecpar);
    const int sent = avcodec_send_packet(codec, heldPacket);
    av_packet_unref(heldPacket);
    if (sent == AVERROR(ENOMEM)) throw MediaError(Kind::Decode, "no memory for decoding");
}

void MediaDecoder::Impl::TakeFrame(std::uint64_t index) {
    converter->Convert(*frame, pending);
    av_frame_unref(frame);
    if (playEnd && index + pending.size() / FrameBytes() > *playEnd) {
        pending.resize(static_cast<std::size_t>(index < *playEnd ? *playEnd - index : 0) * FrameBytes());
    }
    pendingFrame = index;
    pendingOffset = 0;
}

bool MediaDecoder::Impl::NextPending() {
    if (ended) return false;
    const std::uint64_t next = pendingFrame + pending.size() / FrameBytes();
    if ((playEnd && next >= *playEnd) || !DecodeFrame()) {
        ended = true;
        pendingFrame = next;
        pending.clear();
        pendingOffset = 0;
        return false;
    }
    TakeFrame(next);
    return true;
}

// --- seeking ---------------------------------------------------------------------

void MediaDecoder::Impl::ResetDecoder() {
    if (codec != nullptr) avcodec_flush_buffers(codec);
    converter->Reset();
    pending.clear();
    pendingOffset = 0;
    draining = false;
    switching = false;
    av_packet_unref(heldPacket);
    lastPacketPts = AV_NOPTS_VALUE;
    ended = false;
    endedShort = false;
    errorsInARow = 0;
}

std::optional<std::uint64_t> MediaDecoder::Impl::FrameIndexOf(const AVFrame& f) const {
    const std::int64_t pts = f.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE || firstPts == AV_NOPTS_VALUE || pts < firstPts) return std::nullopt;
    const std::int64_t index =
        av_rescale_q_rnd(pts - firstPts, stream->time_base, AVRational{1, static_cast<int>(info.pcm.rate)},
                         static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    if (index < 0) return std::nullopt;
    if (!coarseTimestamps) return static_cast<std::uint64_t>(index);
    // Ticks longer than a sample (milliseconds in ASF) place a frame only
    // roughly; fixed-size frames sit on a grid that makes it exact.
    if (fixedFrameSize == 0) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(fixedFrameSize);
    return (static_cast<std::uint64_t>(index) + size / 2) / size * size;
}

bool MediaDecoder::Impl::Rewind() {
    std::int64_t start = firstPacketTs;
    if (start == AV_NOPTS_VALUE) start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (avformat_seek_file(format, stream->index, INT64_MIN, start, start, 0) < 0 &&
        av_seek_frame(format, stream->index, start, AVSEEK_FLAG_BACKWARD) < 0) {
        return false;
    }
    // A new decoder rather than a flushed one: some decoders carry state a
    // flush keeps (the noise generator of WMA), and the start must sound
    // exactly as it did the first time.
    ResetDecoder();
    MakeCodecContext(*firstParameters);
    pendingFrame = 0;
    return NextPending();
}

bool MediaDecoder::Impl::SeekNear(std::uint64_t target) {
    if (target <= seekPreroll || firstPts == AV_NOPTS_VALUE || chained) return Rewind();
    const std::int64_t ts =
        firstPts + av_rescale_q(static_cast<std::int64_t>(target - seekPreroll),
                                AVRational{1, static_cast<int>(info.pcm.rate)}, stream->time_base);
    if (avformat_seek_file(format, stream->index, INT64_MIN, ts, ts, 0) < 0) return Rewind();
    ResetDecoder();
    if (!DecodeFrame()) {
        ended = true;
        return false;
    }
    const auto index = FrameIndexOf(*frame);
    if (!index || *index > target) {
        // Landed where the frame's place is unknown, or past the target:
        // only decoding from the start counts exactly.
        av_frame_unref(frame);
        return Rewind();
    }
    TakeFrame(*index);
    return true;
}

bool MediaDecoder::Impl::SkipTo(std::uint64_t target) {
    while (Position() < target || pendingOffset >= pending.size()) {
        if (pendingOffset >= pending.size() && !NextPending()) return false;
        const std::uint64_t frames = pending.size() / FrameBytes();
        if (pendingFrame + frames <= target) {
            pendingOffset = pending.size();
        } else if (pendingFrame < target) {
            pendingOffset = static_cast<std::size_t>(target - pendingFrame) * FrameBytes();
        } else {
            break;
        }
    }
    return Position() == target;
}

// --- MediaDecoder ----------------------------------------------------------------

MediaDecoder::MediaDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MediaDecoder::~MediaDecoder() = default;

std::unique_ptr<MediaDecoder> MediaDecoder::Open(std::unique_ptr<ByteSource> source, const OpenOptions& options) {
    if (!source) throw MediaError(Kind::Io, "no input");
    QuietenFfmpegOnce();
    auto impl = std::make_unique<Impl>();
    impl->OpenContainer(std::move(source), options);
    impl->OpenCodec(options);
    impl->StartOutput(options);
    return std::unique_ptr<MediaDecoder>(new MediaDecoder(std::move(impl)));
}

std::unique_ptr<MediaDecoder> MediaDecoder::OpenFile(const std::string& path, const OpenOptions& options) {
    auto source = OpenFileSource(path);
    if (!source) throw MediaError(Kind::Io, "the file cannot be opened");
    return Open(std::move(source), options);
}

const StreamInfo& MediaDecoder::info() const { return impl_->info; }

std::optional<std::string> MediaDecoder::Tag(std::string_view key) const {
    const std::string name(key);
    for (const AVDictionary* tags : {impl_->format->metadata, impl_->stream->metadata}) {
        if (const AVDictionaryEntry* e = av_dict_get(tags, name.c_str(), nullptr, 0)) return std::string(e->value);
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> MediaDecoder::Tags() const {
    std::vector<std::pair<std::string, std::string>> all;
    for (const AVDictionary* tags : {impl_->format->metadata, impl_->stream->metadata}) {
        const AVDictionaryEntry* e = nullptr;
        while ((e = av_dict_get(tags, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) all.emplace_back(e->key, e->value);
    }
    return all;
}

std::span<const std::uint8_t> MediaDecoder::NextBlock(std::size_t maxBytes) {
    Impl& d = *impl_;
    while (d.pendingOffset >= d.pending.size()) {
        if (!d.NextPending()) return {};
    }
    const std::size_t frameBytes = d.FrameBytes();
    const std::size_t whole = std::max(maxBytes - maxBytes % frameBytes, frameBytes);
    const std::size_t n = std::min(whole, d.pending.size() - d.pendingOffset);
    const std::span<const std::uint8_t> block(d.pending.data() + d.pendingOffset, n);
    d.pendingOffset += n;
    return block;
}

std::size_t MediaDecoder::Read(std::uint8_t* out, std::size_t n) {
    const std::size_t frameBytes = impl_->FrameBytes();
    n -= n % frameBytes;
    std::size_t got = 0;
    while (got < n) {
        const auto block = NextBlock(n - got);
        if (block.empty()) break;
        std::memcpy(out + got, block.data(), block.size());
        got += block.size();
    }
    return got;
}

std::uint64_t MediaDecoder::frame() const { return impl_->Position(); }

bool MediaDecoder::EndedShort() const { return impl_->ended && impl_->endedShort; }

bool MediaDecoder::SeekFrame(std::uint64_t target) {
    Impl& d = *impl_;
    if (!d.info.seekable) {
        return target >= d.Position() && d.SkipTo(target);
    }
    const std::uint64_t before = d.Position();
    if (target == before && d.pendingOffset < d.pending.size()) return true;
    if (d.MoveTo(target)) return true;
    d.MoveTo(before);
    return false;
}

}  // namespace ffmedia
