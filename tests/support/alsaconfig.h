#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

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

private:
    std::unique_ptr<QTemporaryDir> m_made;
    QString m_out;
    QString m_config;
};
