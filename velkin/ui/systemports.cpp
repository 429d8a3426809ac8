#include "systemports.h"

#include "hostnames.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

bool ProcessLauncher::start(const QString& program, const QStringList& arguments, Show) {
    if (!exists(program))
        return false;
    // An argument naming a file whose name is not UTF-8 (the explorer's directory) goes as
    // its file URL: the one spelling of its bytes that an argument of text can carry.
    QStringList args;
    for (const QString& a : arguments) {
        const bool odd = a.startsWith('/') && hostnames::toBytes(a) != a.toUtf8();
        args << (odd ? hostnames::urlFromPath(a).toString(QUrl::FullyEncoded) : a);
    }
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    return p.startDetached();
}

bool ProcessLauncher::exists(const QString& program) const {
    if (QFileInfo(program).isAbsolute())
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

void ClockRandom::reseedFromClock() {
    m_engine.seed(quint64(QDateTime::currentMSecsSinceEpoch()));
}

double ClockRandom::next() {
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine);
}

QString ProcessEnvironment::variable(const QString& name) const {
    // Bytes, as names are: HOME and XDG_CONFIG_HOME name directories.
    return hostnames::pathFromBytes(qgetenv(name.toLocal8Bit().constData()));
}
