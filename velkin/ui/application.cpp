#include "application.h"

#include "autosave.h"
#include "exitguard.h"
#include "form1.h"
#include "gstplayer.h"
#include "hostfilesystem.h"
#include "mainwindow.h"
#include "mprisvelkin.h"
#include "qtdialogs.h"
#include "signalclose.h"
#include "startup.h"
#include "systemports.h"
#include "wiring.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

struct VelkinApp::Parts {
    explicit Parts(const QStringList& arguments) : env(arguments) {}
    HostFileSystem fs;
    GstPlayer player;
    QtDialogs dialogs;
    ProcessLauncher launcher;
    ClockRandom random;
    ProcessEnvironment env;
    std::unique_ptr<WiredForm> core;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<ExitGuard> displayLoss;
    std::unique_ptr<VelkinMpris> mprisPlayer;
    std::unique_ptr<Mpris> mpris; // null without a session bus; goes before its player
};

VelkinApp::VelkinApp(const QStringList& arguments, const QIcon& icon)
    : m(std::make_unique<Parts>(arguments)) {
    // The pipeline takes tens of milliseconds to build: with a file to play, on a thread
    // beside the window's building; without one, GStreamer itself is loaded once the window
    // is up (loading it beside the building holds the toolkit's own loading of plug-ins).
    if (!arguments.isEmpty())
        m->player.startPipeline(arguments.join(' '));
    else
        QTimer::singleShot(0, &m->player, [this] { m->player.startPipelineInBackground(); });
    m->core = std::make_unique<WiredForm>(
        Ports{m->fs, PathStyle::host(), m->player, m->dialogs, m->launcher, m->random, m->env});
    m->window = std::make_unique<MainWindow>(m->core->form, m->player, icon);
    m->dialogs.setParent(m->window.get());
    MainWindow* w = m->window.get();
    new SignalClose(w, [w] {
        // A question left open must not keep the program alive: dismiss it, then close
        // once the handler that asked has run to its end.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        QTimer::singleShot(0, w, [w] { w->closeOnSignal(); });
    });
    Form_Load(m->core->form); // its window move places the real window too
    AutoSave& autoSave = m->core->startAutoSave();
    // Losing the display ends the process at once: write what shut-down writes, from the
    // models, and name on stderr what could not be written (nobody sees a message box now).
    m->displayLoss = std::make_unique<ExitGuard>([this, autoSave = &autoSave] {
        for (const QString& path : autoSave->writeNow())
            std::fprintf(
                stderr, "%s\n",
                unwrittenMessage(m->core->form.fs().shownText(path)).toLocal8Bit().constData());
        // Then end at once, with the status Qt gives for a lost display: tearing down a
        // toolkit whose connection is dead, while the player's threads still run, saves
        // nothing more and can only crash.
        std::fflush(nullptr);
        std::_Exit(1);
    });

    // Connecting to the session bus is a few round trips to its daemon: once the window is up.
    QTimer::singleShot(0, w, [this, w] {
        m->mprisPlayer = std::make_unique<VelkinMpris>(m->core->form, *w, w->pane());
        m->mpris.reset(
            publishVelkin(*m->mprisPlayer, m->core->form, QDBusConnection::sessionBus()));
    });
}

VelkinApp::~VelkinApp() = default;

MainWindow& VelkinApp::window() {
    return *m->window;
}
VelkinApp::Parts& VelkinApp::parts() {
    return *m;
}
