#include "checkedmidi.h"

#include "midirepair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

bool midiHead(const QByteArray& head) {
    return head.startsWith("MThd") || (head.startsWith("RIFF") && head.mid(8, 4) == "RMID");
}

} // namespace

CheckedMidi::CheckedMidi() = default;

CheckedMidi::~CheckedMidi() = default;

QByteArray CheckedMidi::nameFor(const QByteArray& file) {
    QFile in(QFile::decodeName(file));
    if (!in.open(QIODevice::ReadOnly) || !midiHead(in.peek(12)))
        return file;
    const QByteArray bytes = in.read(midirepair::kMaxBytes + 1);
    const QByteArray mended = midirepair::repair(bytes);
    if (mended.isEmpty() || mended == bytes)
        return file;
    if (!m_dir) {
        // The runtime directory is the user's alone and emptied at logout.
        QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (base.isEmpty() || !QDir(base).exists())
            base = QDir::tempPath();
        m_dir = std::make_unique<QTemporaryDir>(base + "/velkin-midi-XXXXXX");
        if (!m_dir->isValid()) {
            m_dir.reset();
            return {}; // nowhere to put the copy: the damaged file is not opened at all
        }
    }
    if (!m_copy.isEmpty())
        QFile::remove(QFile::decodeName(m_copy));
    m_copy.clear();
    const QString name = m_dir->filePath(QString("checked-%1.mid").arg(++m_made));
    QFile out(name);
    if (!out.open(QIODevice::WriteOnly) || out.write(mended) != mended.size() || !out.flush())
        return {};
    m_copy = QFile::encodeName(name);
    return m_copy;
}
