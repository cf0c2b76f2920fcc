// Failure of the FFmpeg layer: what went wrong, in the terms its users act on.
#pragma once

#include <stdexcept>
#include <string>

namespace ffmedia {

class MediaError : public std::runtime_error {
public:
    enum class Kind {
        NotAudio,  // not a format or stream that can be decoded to PCM
        Io,        // the bytes could not be read
        Decode,    // the decoder failed for good (not a damaged frame, which is skipped)
    };
    MediaError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

}  // namespace ffmedia
