/*
 * Implements the reference-counted reader object that callers use to query attributes and format,
 * seek, and start or stop delivery. The constructor reads the attributes once; afterwards the
 * decoder is shared between the caller's SeekStream and the delivery thread, so a seek is accepted
 * only while no delivery runs. Lifetime is the delicate part: the last Release either deletes the
 * reader directly or, inside a callback, leaves that to the delivery thread's atExit.
 */
#include "media_reader.h"

#include <cstring>

#include "media_error.h"
#include "sample_time.h"

namespace wmareader {

ffmedia::OpenOptions ReaderOpenOptions() {
    ffmedia::OpenOptions options;
    options.formats = "asf";
    options.depth = ffmedia::SampleDepth::LosslessSource;
    return options;
}

// On success the caller owns the one reference that references_ starts with. Exceptions other than
// MediaError from the decoder's opening pass on to OpenReader.
wma::HResult MediaReader::Open(const std::string& path, wma::ReaderCallback* callback, wma::WmaReader** reader) {
    std::unique_ptr<ffmedia::MediaDecoder> decoder;
    try {
        decoder = ffmedia::MediaDecoder::OpenFile(path, ReaderOpenOptions());
    } catch (const ffmedia::MediaError& e) {
        return e.kind() == ffmedia::MediaError::Kind::Io ? wma::kFileNotFound : wma::kInvalidData;
    }
    *reader = new MediaReader(std::move(decoder), ReadStatedLength(ReadFileHead(path)), *callback);
    return wma::kOk;
}

// The initializers use *decoder_, not the parameter, which has been moved from by then. decoder_
// is declared before delivery_, so it is also destroyed after it.
MediaReader::MediaReader(std::unique_ptr<ffmedia::MediaDecoder> decoder, const std::optional<StatedLength>& stated,
                         wma::ReaderCallback& callback)
    : callback_(callback),
      decoder_(std::move(decoder)),
      attributes_(ReadAttributes(*decoder_, stated)),
      delivery_(*decoder_, callback, EarliestEndFrame(stated, decoder_->info().pcm.rate)) {
    callback_.AddRef();
    delivery_.atExit = [this] {
        if (!orphaned_.load()) return;
        // Without Detach, the destructor's Stop would find the thread joinable and try to join it
        // from itself.
        delivery_.Detach();
        delete this;
    };
}

// A header stating 10000 ms with 100 ms packets gives a slack of 250 ms, so at 44100 Hz an end
// before frame 429975 (9750 ms) is early. A length within the slack gives 0, which also keeps the
// unsigned subtraction from wrapping; with 0 no end counts as early.
std::uint64_t EarliestEndFrame(const std::optional<StatedLength>& stated, std::uint32_t rate) {
    if (!stated) return 0;
    // What a complete file decodes falls short of its stated length by the
    // container's rounding: up to a packet, and a codec frame or two.
    const std::uint32_t slackMs = stated->packetMs + kCodecSlackMs;
    return stated->durationMs > slackMs ? platform::FrameAtMs(stated->durationMs - slackMs, rate) : 0;
}

MediaReader::~MediaReader() {
    // Stop joins the thread first, because the delivery uses callback_ until it ends.
    delivery_.Stop();
    callback_.Release();
}

wma::HResult MediaReader::QueryInterface(const void*, void** object) {
    if (object != nullptr) *object = nullptr;
    return wma::kNoInterface;
}

std::uint32_t MediaReader::AddRef() { return references_.fetch_add(1) + 1; }

std::uint32_t MediaReader::Release() {
    const std::uint32_t left = references_.fetch_sub(1) - 1;
    if (left != 0) return left;
    // Deleting here would destroy the decoder and the thread object while Run still uses them
    // further up the stack. Run leaves its loop after the callback, and atExit then sees
    // orphaned_.
    if (delivery_.OnDeliveryThread()) {
        orphaned_.store(true);
        delivery_.Stop();
    } else {
        delete this;
    }
    return 0;
}

// Counts absent attributes too, so an index means the same attribute for every file.
wma::HResult MediaReader::QueryAttributeCount(std::uint16_t* count) {
    if (count == nullptr) return wma::kInvalidArg;
    *count = static_cast<std::uint16_t>(attributes_.size());
    return wma::kOk;
}

wma::HResult MediaReader::QueryAttribute(std::uint32_t index, wma::WideChar* name, std::uint16_t* nameCapacity,
                                         std::int32_t* type, std::uint8_t* value, std::uint16_t* valueCapacity) {
    index &= 0xFFFF;  // a 16-bit index in a 32-bit slot
    if (index >= attributes_.size()) return wma::kInvalidArg;
    return AnswerAttribute(attributes_[index], name, nameCapacity, type, value, valueCapacity);
}

// Writes the record byte by byte in little-endian order, whatever the alignment of the caller's
// buffer. 44100 Hz with 4-byte frames makes 176400 bytes per second (0x2B110): offset 8 gets 10 B1
// and offset 10 gets 02 00.
wma::HResult MediaReader::QueryFormat(void* record, std::uint32_t size) {
    if (record == nullptr || size < wma::kWaveFormatSize) return wma::kInvalidArg;
    const ffmedia::PcmFormat& pcm = decoder_->info().pcm;
    const std::uint32_t blockAlign = pcm.FrameBytes();
    const std::uint32_t bytesPerSecond = pcm.rate * blockAlign;
    std::uint8_t out[wma::kWaveFormatSize] = {};
    const auto put16 = [&](std::size_t at, std::uint32_t v) {
        out[at] = static_cast<std::uint8_t>(v);
        out[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put16(0, wma::kWaveFormatPcm);
    put16(2, pcm.channels);
    put16(4, pcm.rate);
    put16(6, pcm.rate >> 16);
    put16(8, bytesPerSecond);
    put16(10, bytesPerSecond >> 16);
    put16(12, blockAlign);
    put16(14, pcm.bits);
    std::memcpy(record, out, sizeof out);  // extra size (offset 16) stays 0
    return wma::kOk;
}

// kUnexpected stands for both a delivery still running and a thread that could not be made.
wma::HResult MediaReader::StartStream() { return delivery_.Start() ? wma::kOk : wma::kUnexpected; }

wma::HResult MediaReader::StopStream() {
    delivery_.Stop();
    return wma::kOk;
}

wma::HResult MediaReader::SeekStream(std::uint32_t ms) {
    // Run uses the same decoder without a lock, so the seek must wait until Idle has joined the
    // thread.
    if (delivery_.OnDeliveryThread() || !delivery_.Idle()) return wma::kUnexpected;
    try {
        return decoder_->SeekFrame(platform::FrameAtMs(ms, decoder_->info().pcm.rate)) ? wma::kOk : wma::kFail;
    } catch (const ffmedia::MediaError&) {
        return wma::kFail;
    }
}

}  // namespace wmareader
