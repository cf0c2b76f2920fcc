/*
 * Accepts a stream by its wave header, then rewinds, because the chunk walk can end past the audio
 * data.
 */
#include "riff_module.h"

#include "module_error.h"

namespace riffdec {

void RiffModule::ReadStreamFormat() {
    if (!input_.ParseWaveHeader()) throw dmkit::ModuleError(errInput, "not a PCM wave stream");
    input_.Rewind();
}

}  // namespace riffdec
