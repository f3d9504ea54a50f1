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

void HandleException(TObject* sender, std::exception_ptr error)
{
    if (handler()) {
        handler()(sender, error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning("Unhandled error: %s", e.what());
    } catch (...) {
        qWarning("Unhandled error");
    }
}
