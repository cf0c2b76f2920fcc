// The application object's exception handler: where an exception ends up
// that a component's window method cannot let go further. A program installs
// its own handler (a GUI shows the message); without one the message goes
// to standard error.
#pragma once

#include <exception>
#include <functional>
#include <mutex>

#include "object.h"

namespace player {

class TApplication {
public:
    using ExceptionHandler = std::function<void(TObject& Sender, std::exception_ptr Error)>;

    // Replaces the handler; an empty one restores the standard-error report.
    void SetExceptionHandler(ExceptionHandler handler);
    // Hands the exception being handled to the handler; call from a catch
    // block. Never throws: what the handler throws is reported and dropped.
    void HandleException(TObject& Sender) noexcept;

private:
    ExceptionHandler CurrentHandler();

    std::mutex lock_;
    ExceptionHandler handler_;
};

TApplication& Application();

}  // namespace player
