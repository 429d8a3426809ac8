#include "fixtures.h"

#include "cp932.h"

namespace fixture {

QByteArray sjis(const QString& text) {
    return cp932::encode(text);
}

QByteArray midiHead(const std::vector<std::pair<int, QByteArray>>& at, int size) {
    QByteArray b("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x40", 22);
    b.append(QByteArray(qMax(0, size - int(b.size())), '\0'));
    b.truncate(size);
    for (const auto& [offset, bytes] : at)
        for (int i = 0; i < bytes.size() && offset + i < b.size(); ++i)
            b[offset + i] = bytes[i];
    return b;
}

QByteArray metaEvent(int type, const QByteArray& text, char nextDelta) {
    QByteArray e;
    e.append(char(0xFF)).append(char(type)).append(char(text.size())).append(text);
    e.append(nextDelta);
    return e;
}

QByteArray mp3WithTag(const QByteArray& title, const QByteArray& artist, int audioBytes) {
    QByteArray audio(audioBytes, char(0x55));
    for (int i = 0; i + 1 < audioBytes; i += 100) {
        audio[i] = char(0xFF);
        audio[i + 1] = char(0xFB);
    }
    QByteArray tag("TAG");
    auto field = [](const QByteArray& f) {
        return f.left(30) + QByteArray(30 - qMin(30, int(f.size())), '\0');
    };
    tag += field(title) + field(artist) + QByteArray(30, '\0') + "2026" + QByteArray(30, '\0');
    tag.append(char(12));
    return audio + tag;
}

} // namespace fixture
