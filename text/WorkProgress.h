#pragma once

#include <QtGlobal>
#include <atomic>

// How far long work on a text has got, and whether it is to stop. The work
// reports and looks at it between pieces, on a thread of its own; another
// thread reads it and asks the work to stop. Work that reaches a point from
// which it cannot be given up (a save starting to replace the old file)
// says so first, and from then on a request to stop is refused, so that
// whoever asked can tell the user the truth.
class WorkProgress {
public:
    void Report(qint64 done, qint64 total)
    {
        m_total.store(total, std::memory_order_relaxed);
        m_done.store(done, std::memory_order_relaxed);
    }
    qint64 Done() const { return m_done.load(std::memory_order_relaxed); }
    // 0 when the total is not known.
    qint64 Total() const { return m_total.load(std::memory_order_relaxed); }

    // False when the work can no longer be given up.
    bool Stop()
    {
        State expected = State::Running;
        return m_state.compare_exchange_strong(expected, State::Stopping) || expected == State::Stopping;
    }
    bool Stopping() const { return m_state.load() == State::Stopping; }

    // The work passes the point of no return: false when it was asked to
    // stop before, and must give up instead.
    bool Commit()
    {
        State expected = State::Running;
        return m_state.compare_exchange_strong(expected, State::Committed) || expected == State::Committed;
    }
    bool Committed() const { return m_state.load() == State::Committed; }

private:
    enum class State { Running, Stopping, Committed };

    std::atomic<qint64> m_done {0};
    std::atomic<qint64> m_total {0};
    std::atomic<State> m_state {State::Running};
};
