#include "checkedmidi.h"

#include "midirepair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>

namespace {

bool midiHead(const QByteArray& head) {
    return head.startsWith("MThd") || (head.startsWith("RIFF") && head.mid(8, 4) == "RMID");
}

} // namespace

CheckedMidi::CheckedMidi() = default;

CheckedMidi::~CheckedMidi() = default;

QByteArray CheckedMidi::nameFor(const QByteArray& file) {
    // By the name's exact bytes, which need not be UTF-8.
    std::ifstream in(file.toStdString(), std::ios::binary);
    const auto readAt = [&in](qsizetype at, qsizetype n) {
        in.clear();
        in.seekg(std::streamoff(at));
        QByteArray b(n, '\0');
        in.read(b.data(), n);
        b.resize(qsizetype(std::max<std::streamsize>(0, in.gcount())));
        return b;
    };
    // What lies behind leading tags decides (an MP3 is not read whole for them).
    qsizetype behind = 0;
    for (int i = 0; i < midirepair::kMaxTags; ++i) {
        const qsizetype tag = midirepair::tagLength(readAt(behind, 32));
        if (tag <= 0 || behind + tag >= midirepair::kMaxBytes)
            break;
        behind += tag;
    }
    if (!midiHead(readAt(behind, 12)))
        return file;
    QByteArray bytes;
    in.clear();
    in.seekg(0);
    constexpr qsizetype kChunk = 64 * 1024;
    while (in && bytes.size() <= midirepair::kMaxBytes) {
        const qsizetype had = bytes.size();
        bytes.resize(had + kChunk);
        in.read(bytes.data() + had, kChunk);
        bytes.resize(had + qsizetype(std::max<std::streamsize>(0, in.gcount())));
    }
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
