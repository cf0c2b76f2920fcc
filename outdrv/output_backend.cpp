/*
 * Sets the open flag before the host's start notice goes out.
 */
#include "output_backend.h"

namespace outdrv {

void OutputBackend::MarkOpen() {
    driver_.isOpen_.store(true);
    driver_.MonitoringStart();
}

}  // namespace outdrv
