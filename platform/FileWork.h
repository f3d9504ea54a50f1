#pragma once

#include "text/WorkProgress.h"

#include <QString>
#include <functional>

class QWidget;

// Runs an open or a save on a worker thread while the window goes on
// answering. After about a third of a second a progress window, drawn in the
// application's style, shows how much is done, and Esc or its Cancel button
// asks the work to stop. Until the work ends no command runs and the window
// takes no input but what moves, resizes or closes nothing: it can be moved,
// resized and repainted. The caller waits, as for a modal dialog, and what
// the work throws is thrown again on the caller's thread.
class FileWork {
public:
    static void Run(QWidget* window, const QString& label, const std::function<void(WorkProgress&)>& work);
};
