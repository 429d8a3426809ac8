#include "cdtextpacks.h"

#include "cp932.h"

namespace {

constexpr int kPack = 18;
constexpr int kTitle = 0x80, kPerformer = 0x81, kSizeInfo = 0x8F;
constexpr int kMaxTrack = 99;
constexpr qsizetype kMaxText = 1024;

} // namespace

QString CdText::title(int track) const {
    if (track == 0)
        return discTitle;
    return track > 0 && size_t(track) < titles.size() ? titles[size_t(track)] : QString();
}

QString CdText::performer(int track) const {
    if (track == 0)
        return discPerformer;
    return track > 0 && size_t(track) < performers.size() ? performers[size_t(track)] : QString();
}

CdText parseCdText(const QByteArray& packs, int block) {
    const qsizetype count = packs.size() / kPack;
    auto at = [&](qsizetype i, int k) { return quint8(packs[i * kPack + k]); };
    auto blockOf = [&](qsizetype i) { return at(i, 3) >> 4 & 7; };

    bool cp932 = false;
    for (qsizetype i = 0; i < count; ++i)
        if (at(i, 0) == kSizeInfo && blockOf(i) == block && at(i, 1) == 0)
            cp932 = at(i, 4) == 0x80;
    auto decode = [cp932](const QByteArray& bytes) {
        return cp932 ? cp932::decode(bytes) : QString::fromLatin1(bytes);
    };

    CdText out;
    out.titles.resize(kMaxTrack + 1);
    out.performers.resize(kMaxTrack + 1);
    for (int type : {kTitle, kPerformer}) {
        std::vector<QString>& texts = type == kTitle ? out.titles : out.performers;
        QByteArray text;
        int track = -1;
        QString previous;
        for (qsizetype i = 0; i < count; ++i) {
            if (at(i, 0) != type || blockOf(i) != block)
                continue;
            const bool doubleBytes = at(i, 3) & 0x80;
            const int step = doubleBytes ? 2 : 1;
            // A text that starts in this pack belongs to the pack's track.
            if (text.isEmpty() || track < 0)
                track = at(i, 1) & 0x7F;
            for (int k = 4; k + step <= 16; k += step) {
                const bool end = at(i, k) == 0 && (!doubleBytes || at(i, k + 1) == 0);
                if (!end) {
                    if (text.size() < kMaxText)
                        text.append(packs.constData() + i * kPack + k, step);
                    continue;
                }
                // A lone tab: the same text as the track before.
                const bool tab = text == QByteArray(step, '\t');
                const QString s = tab ? previous : decode(text);
                if (track >= 0 && track <= kMaxTrack)
                    texts[size_t(track)] = s;
                previous = s;
                text.clear();
                ++track;
            }
        }
    }
    out.discTitle = out.titles[0];
    out.discPerformer = out.performers[0];
    return out;
}
