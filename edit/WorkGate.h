#pragma once

#include <functional>

// Work on the text beside the window (an open, a save) keeps the promise a
// program doing it on the window's thread kept without trying: nothing else
// acts until it is done. Whatever would act meanwhile (a command however it
// is started, a key, an edit from assistive technology) waits here, in
// order, and runs when the work is done, one step of the event loop each,
// so that a command among them that opens a dialog finds the keys after it
// in that dialog, and one that starts new work holds the rest again.
//
// The gate stands in the edit layer, though the platform layer runs the
// work: the edit control must refuse edits while work runs (one from
// assistive technology waits here), and it lies below the platform layer,
// which it cannot include. So the one record of whether work runs is here
// too; the file work keeps only what the work that runs is.
namespace WorkGate {

// Work runs from Enter to Leave.
void Enter();
void Leave();
// Whether work runs.
bool Busy();
// Work runs, or what waited for it has yet to run.
bool Holding();
// Runs a step after everything that waits, or now when nothing does and
// no work runs; what a step sets off as it runs (a command chosen by a key
// it hands on) runs at once.
void WhenIdle(std::function<void()> step);

} // namespace WorkGate
