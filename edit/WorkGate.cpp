#include "edit/WorkGate.h"

#include <QCoreApplication>
#include <deque>

namespace {

struct Gate {
    int working = 0;
    std::deque<std::function<void()>> waiting;
    bool stepPosted = false;
    // Steps running now, one inside another's dialog.
    int running = 0;
};

Gate& gate()
{
    static Gate instance;
    return instance;
}

void runStep();

void postStep()
{
    Gate& g = gate();
    if (g.stepPosted || g.working > 0 || g.waiting.empty() || !QCoreApplication::instance())
        return;
    g.stepPosted = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), runStep, Qt::QueuedConnection);
}

void runStep()
{
    Gate& g = gate();
    g.stepPosted = false;
    if (g.working > 0 || g.waiting.empty())
        return;
    std::function<void()> step = std::move(g.waiting.front());
    g.waiting.pop_front();
    // Posted first, the next step also runs inside a dialog this one opens.
    postStep();
    ++g.running;
    struct Done {
        ~Done() { --gate().running; }
    } done;
    step();
}

} // namespace

namespace WorkGate {

void Enter()
{
    ++gate().working;
}

void Leave()
{
    --gate().working;
    postStep();
}

bool Busy()
{
    return gate().working > 0;
}

bool Holding()
{
    return Busy() || !gate().waiting.empty();
}

void WhenIdle(std::function<void()> step)
{
    // What a step sets off (a command from a key handed on) is part of it.
    if (!Busy() && (gate().running > 0 || gate().waiting.empty())) {
        step();
        return;
    }
    gate().waiting.push_back(std::move(step));
    postStep();
}

} // namespace WorkGate
