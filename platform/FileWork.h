#pragma once

#include "text/WorkProgress.h"

#include <QString>
#include <functional>

class QWidget;

// Runs an open or a save on a worker thread while the window goes on
// answering, and keeps every promise the program made when it did that
// work on the window's thread: nothing else acts until the work is done.
// Commands, however they are started, wait for it (WorkGate); keys and
// input-method text that reach the window meanwhile are kept and arrive
// afterwards, in order; clicks, wheel turns and drops do nothing. The window
// can still be moved, resized and repainted. After about a third of a second
// a progress window shows how much is done, and Esc or its Cancel button
// asks the work to stop, until the work says it can no longer be given up.
// The caller waits, as for a modal dialog, and what the work throws is
// thrown again on the caller's thread.
class FileWork {
public:
    enum class Kind { Open, Save };

    static void Run(QWidget* window, Kind kind, const QString& fileName,
                    const std::function<void(WorkProgress&)>& work);

    // The program is about to end: an open that runs is given up, as the
    // text it brings would go with the program; a save runs to its end.
    static void GiveUpOpen();
};
