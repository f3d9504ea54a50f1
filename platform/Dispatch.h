#pragma once

#include <QObject>
#include <exception>
#include <functional>

using TObject = QObject;

// The platform's classes report an error that escaped a command by handing
// it on to the handler the application sets, TApplication::HandleException,
// which shows the error box.
using ExceptionHandler = std::function<void(TObject* sender, std::exception_ptr error)>;
void SetExceptionHandler(ExceptionHandler handler);
void ForwardException(TObject* sender, std::exception_ptr error);

// Runs a command; whatever it throws is reported and goes no further.
template <typename Command>
void Dispatch(TObject* sender, Command&& command)
{
    try {
        command();
    } catch (...) {
        ForwardException(sender, std::current_exception());
    }
}
