// The reader library's interface (libwmareader): OpenReader gives a reader
// object for one Windows Media Audio file, which tells the file's attributes
// and PCM format and, once started, decodes on a thread of its own and hands
// PCM blocks and status codes to a callback object of the caller.
//
// Both objects follow the component-object convention: a table of virtual
// operations called by position (the order below is fixed), result codes
// negative on failure, reference counts changed atomically. Neither has a
// virtual destructor, so that no slot is spent on one; an object goes away
// with its last Release.
//
// Threads: the reader's operations may be called from any one thread at a
// time. HandleSample and HandleStatus run on the reader's delivery thread;
// from inside them the callback may call StopStream (which then only ends the
// delivery after the call in progress) but no other reader operation, and
// must not drop the last reference to the reader.
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define WMA_CALL __stdcall
#else
#define WMA_CALL
#endif

#if defined(_WIN32)
#define WMA_EXPORT_ATTR __declspec(dllexport)
#else
#define WMA_EXPORT_ATTR __attribute__((visibility("default")))
#endif

namespace wma {

using HResult = std::int32_t;
inline constexpr HResult kOk = 0;
inline constexpr HResult kNotImplemented = static_cast<HResult>(0x80004001u);  // an attribute the file lacks
inline constexpr HResult kNoInterface = static_cast<HResult>(0x80004002u);
inline constexpr HResult kFail = static_cast<HResult>(0x80004005u);
inline constexpr HResult kUnexpected = static_cast<HResult>(0x8000FFFFu);     // not in this state
inline constexpr HResult kInvalidArg = static_cast<HResult>(0x80070057u);
inline constexpr HResult kOutOfMemory = static_cast<HResult>(0x8007000Eu);
inline constexpr HResult kFileNotFound = static_cast<HResult>(0x80070002u);
inline constexpr HResult kInvalidData = static_cast<HResult>(0x8007000Du);   // not a file the reader decodes
inline constexpr HResult kBufferTooSmall = static_cast<HResult>(0x8007007Au);

// Wide characters are UTF-16 code units.
using WideChar = char16_t;

// Status codes handed to HandleStatus.
// Reading or decoding failed; nothing more comes. Its result is kInvalidData
// when the file's data is damaged or ends before the length its header
// states (the blocks before were delivered).
inline constexpr std::int32_t kStatusFailed = 0;
inline constexpr std::int32_t kStatusEndOfStream = 3;  // the last block has been delivered

// Attribute types of QueryAttribute and what the value buffer then holds.
inline constexpr std::int32_t kTypeNumber = 0;   // unsigned 32-bit, little-endian
inline constexpr std::int32_t kTypeText = 1;     // zero-terminated UTF-16
inline constexpr std::int32_t kTypeBinary = 2;
inline constexpr std::int32_t kTypeBoolean = 3;  // 32-bit, non-zero is true

// The 18-byte wave format record of QueryFormat (little-endian, packed).
inline constexpr std::uint32_t kWaveFormatSize = 18;
inline constexpr std::uint16_t kWaveFormatPcm = 1;

class ReaderCallback {
public:
    virtual HResult WMA_CALL QueryInterface(const void* interfaceId, void** object) = 0;  // slot 0
    virtual std::uint32_t WMA_CALL AddRef() = 0;                                          // slot 1
    virtual std::uint32_t WMA_CALL Release() = 0;                                         // slot 2
    // One block of PCM in the format of QueryFormat, valid during the call;
    // timeMs: where the block starts. A negative answer ends the delivery
    // with kStatusFailed.
    virtual HResult WMA_CALL HandleSample(const std::uint8_t* data, std::uint32_t size, std::uint32_t timeMs) = 0;
    virtual HResult WMA_CALL HandleStatus(std::int32_t status, HResult result, void* param) = 0;  // slot 4

protected:
    ~ReaderCallback() = default;
};

class WmaReader {
public:
    virtual HResult WMA_CALL QueryInterface(const void* interfaceId, void** object) = 0;  // slot 0
    virtual std::uint32_t WMA_CALL AddRef() = 0;                                          // slot 1
    virtual std::uint32_t WMA_CALL Release() = 0;                                         // slot 2
    virtual HResult WMA_CALL Reserved() = 0;  // slot 3: answers kNotImplemented
    // Slot 4: how many attributes QueryAttribute walks.
    virtual HResult WMA_CALL QueryAttributeCount(std::uint16_t* count) = 0;
    // Slot 5: attribute index (below the count; passed in 32 bits). name
    // receives its zero-terminated name, nameCapacity counting wide
    // characters; value its value, valueCapacity counting bytes. Both
    // capacities come back as the sizes written. kNotImplemented for an
    // attribute this file lacks. A text longer than the value buffer is cut
    // at a character boundary.
    virtual HResult WMA_CALL QueryAttribute(std::uint32_t index, WideChar* name, std::uint16_t* nameCapacity,
                                            std::int32_t* type, std::uint8_t* value,
                                            std::uint16_t* valueCapacity) = 0;
    // Slot 6: the PCM that HandleSample delivers, as an 18-byte wave format record.
    virtual HResult WMA_CALL QueryFormat(void* record, std::uint32_t size) = 0;
    // Slot 7: starts delivering from the current position; kUnexpected
    // while a delivery runs.
    virtual HResult WMA_CALL StartStream() = 0;
    // Slot 8: no block and no status arrives after it returns (called from
    // inside a callback: after that callback returns).
    virtual HResult WMA_CALL StopStream() = 0;
    // Slot 9: kOk when the next block delivered starts at ms (the first
    // sample at or after it); otherwise the position stays where it was.
    // kUnexpected while a delivery runs.
    virtual HResult WMA_CALL SeekStream(std::uint32_t ms) = 0;

protected:
    ~WmaReader() = default;
};

}  // namespace wma

// Opens the file (a zero-terminated UTF-16 name; where a file name is a byte
// string, its bytes that are not UTF-8 come as U+DC80-U+DCFF, byte b as
// U+DC00 + b, and the file is opened by those bytes) and gives a reader holding
// one reference (*reader), which holds one on callback until it goes away.
// reserved must be 0. Not negative on success; kFileNotFound, kInvalidData
// (not a Windows Media Audio file the reader decodes) or kInvalidArg otherwise.
extern "C" WMA_EXPORT_ATTR wma::HResult WMA_CALL OpenReader(const wma::WideChar* name, wma::ReaderCallback* callback,
                                                            wma::WmaReader** reader, std::uint32_t reserved);
