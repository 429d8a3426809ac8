#include "exitguard.h"

#include <cstdlib>

namespace {
// An exit handler takes no argument: the live guard is found here.
std::function<void()>* g_live = nullptr;

void runLive() {
    if (std::function<void()>* f = g_live) {
        g_live = nullptr;
        (*f)();
    }
}
} // namespace

ExitGuard::ExitGuard(std::function<void()> atExit) : m_atExit(std::move(atExit)) {
    static const bool registered = std::atexit(runLive) == 0;
    if (registered)
        g_live = &m_atExit;
}

ExitGuard::~ExitGuard() {
    if (g_live == &m_atExit)
        g_live = nullptr;
}
