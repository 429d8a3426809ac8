#include "systemports.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

bool ProcessLauncher::start(const QString& program, const QStringList& arguments, Show) {
    if (!exists(program))
        return false;
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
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
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}
