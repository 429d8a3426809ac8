#pragma once

#include <functional>

// Runs a function when the process ends through exit() while the guard lives. Qt's X11
// platform ends the process with exit(1) as soon as the display connection breaks (the X
// server died or was killed, a remote session dropped, some logouts), from its own event
// processing, so the event loop never returns and no close runs; an exit handler is the one
// hook left. It runs on the thread that called exit(), the window's, between two events. One
// guard at a time; a normal end destroys it first, and nothing runs.
class ExitGuard {
public:
    explicit ExitGuard(std::function<void()> atExit);
    ~ExitGuard();
    ExitGuard(const ExitGuard&) = delete;
    ExitGuard& operator=(const ExitGuard&) = delete;

private:
    std::function<void()> m_atExit;
};
