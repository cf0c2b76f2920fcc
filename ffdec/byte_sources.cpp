/*
 * Adapts the caller's callbacks to the byte source interface the FFmpeg layer reads, and passes
 * named files on to its own file source. The Open functions return sources the caller owns; Borrow
 * wraps one of them without taking ownership.
 */
#include "byte_sources.h"

#include "caller_input.h"
#include "module_error.h"

namespace ffdec {

namespace {

class CallerSource final : public ffmedia::ByteSource {
public:
    // canSeek_ must stay declared after input_: members are built in that order, and CanSetPos is
    // to be read only once input_ has been constructed with the settings.
    explicit CallerSource(dmkit::StreamSettings& s)
        : input_(s, dmkit::CallerInput::Seeking::Optional), canSeek_(s.CanSetPos && input_.hasSeek()) {}

    std::int64_t Read(std::uint8_t* buffer, std::size_t size) override { return input_.Read(buffer, size); }
    bool CanSeek() const override { return canSeek_; }
    bool SeekTo(std::int64_t offset) override { return canSeek_ && input_.SeekTo(offset); }
    std::optional<std::int64_t> Size() override { return input_.Size(); }

private:
    dmkit::CallerInput input_;
    bool canSeek_;
};

// Destroying it leaves the wrapped source open; that source must outlive it.
class BorrowedSource final : public ffmedia::ByteSource {
public:
    explicit BorrowedSource(ffmedia::ByteSource& source) : source_(source) {}

    std::int64_t Read(std::uint8_t* buffer, std::size_t size) override { return source_.Read(buffer, size); }
    bool CanSeek() const override { return source_.CanSeek(); }
    bool SeekTo(std::int64_t offset) override { return source_.SeekTo(offset); }
    std::optional<std::int64_t> Size() override { return source_.Size(); }

private:
    ffmedia::ByteSource& source_;
};

}  // namespace

std::unique_ptr<ffmedia::ByteSource> OpenFileInput(const std::string& path) {
    auto source = ffmedia::OpenFileSource(path);
    if (!source) throw dmkit::ModuleError(errInput, "cannot open input file");
    return source;
}

std::unique_ptr<ffmedia::ByteSource> OpenCallerInput(dmkit::StreamSettings& s) {
    s.CanSetPos = true;  // unless the open callback says otherwise
    auto source = std::make_unique<CallerSource>(s);
    // Narrows the answer to what really works: without a seek callback it becomes false.
    s.CanSetPos = source->CanSeek();
    return source;
}

std::unique_ptr<ffmedia::ByteSource> Borrow(ffmedia::ByteSource& source) {
    return std::make_unique<BorrowedSource>(source);
}

}  // namespace ffdec
