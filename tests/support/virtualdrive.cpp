#include "virtualdrive.h"

#include <QFile>
#include <QSaveFile>

#include <dlfcn.h>

bool VirtualDrive::loaded() {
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
    for (const auto& [first, last] : s.bad)
        text += QString("bad %1 %2\n").arg(first).arg(last);
    // Replaced in one step, so the drive never reads half a file.
    QSaveFile f(qEnvironmentVariable("VIRTUAL_DRIVE"));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(text.toUtf8());
        f.commit();
    }
}

QStringList VirtualDrive::log() const {
    QFile f(qEnvironmentVariable("VIRTUAL_DRIVE_LOG"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

void VirtualDrive::clearLog() {
    QFile f(qEnvironmentVariable("VIRTUAL_DRIVE_LOG"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write("");
}

int VirtualDrive::count(const QString& what) const {
    return int(times(what).size());
}

QList<double> VirtualDrive::times(const QString& what) const {
    QList<double> out;
    for (const QString& line : log()) {
        const qsizetype space = line.indexOf(' ');
        if (line.mid(space + 1).startsWith(what))
            out << line.left(space).toDouble();
    }
    return out;
}
