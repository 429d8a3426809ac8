/*
 * Steers the preloaded drive through two files named by environment variables: set() writes the
 * whole state to the control file, and log() reads back what the drive has served. The drive
 * rereads the control file when a call reaches it, so a change shows no sooner than the program's
 * next call. entries() filters a freshly read log().
 */
#include "virtualdrive.h"

#include <QFile>
#include <QSaveFile>

#include <dlfcn.h>
#include <time.h>

bool VirtualDrive::loaded() {
    // The symbol resolves only with the drive library in the process, and that library passes
    // everything on while VIRTUAL_DRIVE is unset or empty.
    return dlsym(RTLD_DEFAULT, "virtual_drive_loaded") != nullptr &&
           !qEnvironmentVariableIsEmpty("VIRTUAL_DRIVE");
}

void VirtualDrive::set(const State& s) {
    m_state = s;
    QString text = "path " + s.path + "\n";
    text += "disc " + (s.disc.isEmpty() ? QString("none") : s.disc) + "\n";
    text += QString("tray %1\n").arg(s.trayOpen ? "open" : "closed");
    text += QString("gone %1\n").arg(s.gone ? 1 : 0);
    text += QString("read_ms %1\nspeed %2\nbad_ms %3\n").arg(s.readMs).arg(s.speed).arg(s.badMs);
    text += QString("probe_ms %1\n").arg(s.probeMs);
    for (const auto& [first, last] : s.bad)
        text += QString("bad %1 %2\n").arg(first).arg(last);
    // Replaced in one step, so the drive never reads half a file.
    QSaveFile f(qEnvironmentVariable("VIRTUAL_DRIVE"));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(text.toUtf8());
        f.commit();
    }
}

QList<VirtualDrive::Entry> VirtualDrive::log() const {
    QFile f(qEnvironmentVariable("VIRTUAL_DRIVE_LOG"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<Entry> out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
        // In "12.345 678 read 0 27" the first two fields are time and thread; section() keeps
        // "read 0 27" whole.
        const QStringList parts = line.split(' ');
        if (parts.size() >= 3)
            out.push_back({parts[0].toDouble(), parts[1].toLong(), line.section(' ', 2)});
    }
    return out;
}

void VirtualDrive::clearLog() {
    QFile f(qEnvironmentVariable("VIRTUAL_DRIVE_LOG"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write("");
}

QList<VirtualDrive::Entry> VirtualDrive::entries(const QString& what) const {
    QList<Entry> out;
    for (const Entry& e : log())
        if (e.what.startsWith(what))
            out.push_back(e);
    return out;
}

double VirtualDrive::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
