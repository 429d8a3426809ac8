/*
 * Turns a termination signal into an ordinary close of the window: the handler only writes a byte
 * to a socket, and the event loop, woken at the other end, calls close() outside signal context.
 */
#include "closesignals.h"

#include <QWidget>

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

CloseOnSignals::CloseOnSignals(QWidget* window) : QObject(window) {
#ifdef Q_OS_UNIX
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    auto* n = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(n, &QSocketNotifier::activated, window, [window] {
        char c;
        [[maybe_unused]] ssize_t r = ::read(g_pipe[1], &c, 1);
        window->close();
    });
    // Installed last, so the socket exists before a signal can write to it.
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &sa, nullptr);
#else
    Q_UNUSED(window);
#endif
}
