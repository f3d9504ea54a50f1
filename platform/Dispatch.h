#pragma once

#include <QObject>
#include <exception>
#include <functional>

using TObject = QObject;

// Where an error that escaped a command ends up: the application's error box.
using ExceptionHandler = std::function<void(TObject* sender, std::exception_ptr error)>;
void SetExceptionHandler(ExceptionHandler handler);
void HandleException(TObject* sender, std::exception_ptr error);

// Runs a command; whatever it throws is reported and goes no further.
template <typename Command>
void Dispatch(TObject* sender, Command&& command)
{
    try {
        command();
    } catch (...) {
        HandleException(sender, std::current_exception());
    }
}
