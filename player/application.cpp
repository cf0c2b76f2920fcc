/*
 * Routes an exception caught elsewhere to one replaceable handler, or to standard error when none
 * is set. The mutex covers only the reading and replacing of the handler, not its run.
 */
#include "application.h"

#include <cstdio>

namespace player {

namespace {

void ReportToStandardError(std::exception_ptr error) noexcept {
    try {
        // Rethrowing is the way to get at the type behind an exception_ptr, and so at its message.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "unknown exception\n");
    }
}

}  // namespace

void TApplication::SetExceptionHandler(ExceptionHandler handler) {
    std::lock_guard guard(lock_);
    handler_ = std::move(handler);
}

TApplication::ExceptionHandler TApplication::CurrentHandler() {
    std::lock_guard guard(lock_);
    return handler_;
}

void TApplication::HandleException(TObject& Sender) noexcept {
    const std::exception_ptr error = std::current_exception();
    // Called outside a catch block there is no current exception, and nothing is reported.
    if (!error) return;
    try {
        // A copy, so that the handler may replace itself while it runs.
        ExceptionHandler handler = CurrentHandler();
        if (handler) {
            handler(Sender, error);
            return;
        }
    } catch (...) {
        // Reports the handler's own exception; control then falls through to report the original
        // one too, so neither is lost.
        ReportToStandardError(std::current_exception());
    }
    ReportToStandardError(error);
}

}  // namespace player

namespace player {

TApplication& Application() {
    static TApplication application;
    return application;
}

}  // namespace player
