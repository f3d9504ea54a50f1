#pragma once

#include <cstdint>
#include <memory>
#include <thread>
#include <tuple>

// Texts from this length on are let go of on another thread; a smaller one
// is not worth one.
constexpr std::int64_t ReleaseAsideFromUnits = std::int64_t(1) << 20;

// Lets go of what a text held on a thread of its own: giving gigabytes of
// pages back to the system takes it seconds when other programs run, and the
// thread that let go would not answer meanwhile.
template <typename... Held>
void ReleaseAside(Held&&... held)
{
    auto kept = std::make_unique<std::tuple<std::decay_t<Held>...>>(std::forward<Held>(held)...);
    std::thread([kept = std::move(kept)]() mutable { kept.reset(); }).detach();
}
