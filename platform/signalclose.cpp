#include "signalclose.h"

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};

void onSignal(int) {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_pipe[0], &c, 1);
}
} // namespace
#endif

void ignoreBrokenPipes() {
#ifdef Q_OS_UNIX
    ::signal(SIGPIPE, SIG_IGN);
#endif
}

void catchCloseSignals() {
#ifdef Q_OS_UNIX
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &sa, nullptr);
#endif
}

SignalClose::SignalClose(QObject* parent, std::function<void()> handler)
    : QObject(parent), m_onSignal(std::move(handler)) {
#ifdef Q_OS_UNIX
    catchCloseSignals();
    if (g_pipe[0] < 0)
        return;
    // A signal caught before now waits in the pair and is read at once.
    auto* n = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(n, &QSocketNotifier::activated, this, [this] {
        char c;
        [[maybe_unused]] ssize_t r = ::read(g_pipe[1], &c, 1);
        m_onSignal();
    });
#endif
}
