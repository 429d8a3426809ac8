#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>

// A test's own ALSA configuration. Its folder is named in `variable`, so that a death test's
// child, which runs the test again from its start, uses what its parent reads.
class AlsaConfig {
public:
    explicit AlsaConfig(const char* variable) {
        if (qEnvironmentVariableIsEmpty(variable)) {
            m_made = std::make_unique<QTemporaryDir>();
            qputenv(variable, m_made->path().toUtf8());
        }
        const QDir dir(qEnvironmentVariable(variable));
        m_out = dir.filePath("played.raw");
        m_config = dir.filePath("asound.conf");
    }
    // A default device that writes the samples it is given, raw, to played().
    bool writeFileDevice() const {
        return write(QStringLiteral("pcm.!default { type file slave.pcm { type null } "
                                    "file \"%1\" format \"raw\" }\n")
                         .arg(m_out)
                         .toUtf8());
    }
    // The configuration's text; false if it could not be written.
    bool write(const QByteArray& text) const {
        QFile f(m_config);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }
    const QString& config() const { return m_config; }
    const QString& played() const { return m_out; }
    QString folder() const { return QFileInfo(m_config).path(); }
    // What the file device was given, and the loudest of its 16-bit samples.
    QByteArray playedBytes() const {
        QFile f(m_out);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static int peakOf(const QByteArray& pcm) {
        const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
        int peak = 0;
        for (qsizetype i = 0; i < pcm.size() / 2; ++i)
            peak = std::max(peak, std::abs(int(s[i])));
        return peak;
    }

private:
    std::unique_ptr<QTemporaryDir> m_made;
    QString m_out;
    QString m_config;
};
