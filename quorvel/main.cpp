#include "commandline.h"
#include "formf.h"
#include "libcdiodevice.h"
#include "mprisquorvel.h"
#include "qttranslations.h"
#include "quorvelwindow.h"
#include "signalclose.h"
#include "startup.h"
#include "systemrandom.h"

#include <QApplication>
#include <QFileInfo>

#include <memory>

namespace {

// The argument text taken whole names the drive or image shown first; a name of a drive
// already listed (a link to it included) moves that entry to the front.
QStringList driveList(const QStringList& listed, const QString& argumentText) {
    QString first = commandline::driveOf(argumentText);
    if (first.isEmpty())
        return listed;
    const QString canonical = QFileInfo(first).canonicalFilePath();
    for (const QString& d : listed)
        if (!canonical.isEmpty() && QFileInfo(d).canonicalFilePath() == canonical)
            first = d;
    return commandline::withFirst(listed, first);
}

} // namespace

int main(int argc, char** argv) {
    ignoreBrokenPipes();
    catchCloseSignals();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The drives are asked what they hold before the toolkit starts, so that their answers
    // come while it does. The device itself (its sound output loads GStreamer) comes after:
    // beside the toolkit's own loading it slowed it.
    const QStringList drives = driveList(LibcdioDevice::listedDrives(), arguments.join(' '));
    LibcdioDevice::Prepared prepared = LibcdioDevice::startDrives(drives);
    // The toolkit takes none of the arguments as its own options.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName("quorvel");
    QApplication::setApplicationVersion(PROJECT_VERSION);
    QApplication::setOrganizationName("TALVERON");
    QApplication::setDesktopFileName("quorvel");
    installQtTranslations(app);
    LibcdioDevice device;
    device.prepare(std::move(prepared));
    SystemRandom random;
    FormF form(device, random);
    form.Drive1.entries = drives;
    QuorvelWindow window(form);
    new SignalClose(&window, [&window] { window.close(); });
    QuorvelMpris controls(form, device, window);
    // Null without a session bus; goes before the controls it calls.
    std::unique_ptr<Mpris> mpris(publishQuorvel(controls, form, QDBusConnection::sessionBus()));
    startUp(form, device, window, LibcdioDevice::kOpenWaitMs);
    return app.exec();
}
