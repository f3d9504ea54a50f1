#pragma once

#include <utility>

// What the toolkit asks of the control outside any command (another
// program's request for the selection, a paint, a screen reader's or an
// input method's question) is answered here: whatever the answer throws,
// memory running out above all, goes no further than the question, which
// gets the fallback, and the editor carries on with its text.
template <typename Fallback, typename Work>
auto SafeAnswer(Fallback&& fallback, Work&& work) -> decltype(work())
{
    try {
        return work();
    } catch (...) {
        return std::forward<Fallback>(fallback);
    }
}

// The same for a request that wants no answer: what it throws is dropped.
template <typename Work>
void SafeDo(Work&& work)
{
    try {
        work();
    } catch (...) {
    }
}
