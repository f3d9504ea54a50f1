#pragma once

#include <QtGlobal>
#include <atomic>

// How far long work on a text has got, and whether it is to stop. The work
// reports and looks at it between pieces, on a thread of its own; another
// thread reads it and asks the work to stop.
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

    void Stop() { m_stopping.store(true); }
    bool Stopping() const { return m_stopping.load(); }

private:
    std::atomic<qint64> m_done {0};
    std::atomic<qint64> m_total {0};
    std::atomic<bool> m_stopping {false};
};
