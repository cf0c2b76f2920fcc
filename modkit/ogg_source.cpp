/*
 * Opens an Ogg byte source and, at each restart, picks how its end is checked: from the tail at
 * once, or as the decoder reads.
 */
#include "ogg_source.h"

#include <cstdio>

#include "module_error.h"

namespace dmkit {

void OggSource::Open(StreamSettings& settings) {
    Close();
    source_ = OpenInputSource(settings);
}

void OggSource::Close() {
    // The checked view was built on the other two, so it goes first.
    checked_.reset();
    endCheck_.reset();
    source_.reset();
}

ByteSource& OggSource::Restart() {
    if (!source_) throw ModuleError(errInput, "input not open");
    if (source_->CanSeek()) source_->Seek(0, SEEK_SET);
    checked_.reset();
    endCheck_ = CheckTail(*source_);
    if (endCheck_) return *source_;
    // A pipe's end is known only once it has been read.
    endCheck_ = std::make_unique<OggEndCheck>();
    checked_ = std::make_unique<CheckedSource>(*source_, *endCheck_);
    return *checked_;
}

}  // namespace dmkit
