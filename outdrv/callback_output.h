// omCallback: every block goes to the host's data callback, framed by a start
// and an end notice to its action callback.
#pragma once

#include "dmod.h"
#include "output_backend.h"

namespace outdrv {

class CallbackOutput final : public OutputBackend {
public:
    // Needs both callbacks and a true answer to the start notice.
    explicit CallbackOutput(OutputDriver& driver);

    void Write(const std::uint8_t* block, std::uint32_t size) override;
    // The end notice, after a stop as after a natural end; its answer changes nothing.
    void Close() noexcept override;

private:
    OutputActionCallback action_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace outdrv
