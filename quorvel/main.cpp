#include "formf.h"
#include "libcdiodevice.h"
#include "quorvelwindow.h"
#include "systemrandom.h"

#include <QApplication>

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
// SIGTERM, SIGINT and SIGHUP close the window the normal way, so the drive is stopped.
void closeOnSignals(QWidget* w) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    auto* n = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, w);
    QObject::connect(n, &QSocketNotifier::activated, w, [w] {
        char c;
        [[maybe_unused]] ssize_t r = ::read(g_pipe[1], &c, 1);
        w->close();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &sa, nullptr);
}
} // namespace
#endif

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("quorvel");
    QApplication::setApplicationVersion("1.00");
    QApplication::setOrganizationName("TALVERON");
    LibcdioDevice device;
    SystemRandom random;
    FormF form(device, random);
    form.Drive1.entries = device.drives();
    QuorvelWindow window(form);
#ifdef Q_OS_UNIX
    closeOnSignals(&window);
#endif
    form.Form_Load();
    window.show();
    return app.exec();
}
