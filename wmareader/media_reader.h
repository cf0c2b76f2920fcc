// The reader object: one Windows Media Audio file opened through the FFmpeg
// layer, its attributes and PCM format, and the delivery thread that plays
// it to the callback object.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "delivery_thread.h"
#include "media_decoder.h"
#include "reader_attributes.h"
#include "stated_length.h"
#include "wma_reader.h"

namespace wmareader {

// How the reader opens a file: the ASF demuxer only, lossless sources at
// their own depth above 16 bits.
ffmedia::OpenOptions ReaderOpenOptions();

// Of a file's length that a complete file may not decode, beside a packet:
// the frames a decoder holds back (a WMA frame is at most 4096 samples).
inline constexpr std::uint32_t kCodecSlackMs = 150;
// The frame before which the data of a file of that stated length ends
// early; 0 when its length is not known.
std::uint64_t EarliestEndFrame(const std::optional<StatedLength>& stated, std::uint32_t rate);

class MediaReader final : public wma::WmaReader {
public:
    // The OpenReader steps after the name has been converted.
    static wma::HResult Open(const std::string& path, wma::ReaderCallback* callback, wma::WmaReader** reader);

    wma::HResult WMA_CALL QueryInterface(const void* interfaceId, void** object) override;
    std::uint32_t WMA_CALL AddRef() override;
    std::uint32_t WMA_CALL Release() override;
    wma::HResult WMA_CALL Reserved() override { return wma::kNotImplemented; }
    wma::HResult WMA_CALL QueryAttributeCount(std::uint16_t* count) override;
    wma::HResult WMA_CALL QueryAttribute(std::uint32_t index, wma::WideChar* name, std::uint16_t* nameCapacity,
                                         std::int32_t* type, std::uint8_t* value,
                                         std::uint16_t* valueCapacity) override;
    wma::HResult WMA_CALL QueryFormat(void* record, std::uint32_t size) override;
    wma::HResult WMA_CALL StartStream() override;
    wma::HResult WMA_CALL StopStream() override;
    wma::HResult WMA_CALL SeekStream(std::uint32_t ms) override;

private:
    MediaReader(std::unique_ptr<ffmedia::MediaDecoder> decoder, const std::optional<StatedLength>& stated,
                wma::ReaderCallback& callback);
    ~MediaReader();

    std::atomic<std::uint32_t> references_{1};
    wma::ReaderCallback& callback_;  // one reference held
    std::unique_ptr<ffmedia::MediaDecoder> decoder_;
    const std::vector<Attribute> attributes_;
    DeliveryThread delivery_;
    // The last reference went inside a callback: the delivery frees the
    // reader once it has run out.
    std::atomic<bool> orphaned_{false};
};

}  // namespace wmareader
