#include "platform/Dispatch.h"

#include <QDebug>

namespace {
ExceptionHandler& handler()
{
    static ExceptionHandler instance;
    return instance;
}
} // namespace

void SetExceptionHandler(ExceptionHandler newHandler)
{
    handler() = std::move(newHandler);
}

void ForwardException(TObject* sender, std::exception_ptr error)
{
    if (handler()) {
        handler()(sender, error);
        return;
    }
    // Without an application, as in tests of the platform alone, it is only logged.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning("Unhandled error: %s", e.what());
    } catch (...) {
        qWarning("Unhandled error");
    }
}
