#include "cuesheet.h"

#include "cp932.h"

#include <QList>
#include <QStringDecoder>

#include <optional>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

QByteArray trimmed(QByteArrayView v) {
    qsizetype a = 0, b = v.size();
    while (a < b && isSpace(v[a]))
        ++a;
    while (b > a && isSpace(v[b - 1]))
        --b;
    return v.sliced(a, b - a).toByteArray();
}

// The first word of v, and what follows it.
QByteArray firstWord(QByteArrayView v, QByteArrayView* rest) {
    qsizetype i = 0;
    while (i < v.size() && !isSpace(v[i]))
        ++i;
    if (rest)
        *rest = v.sliced(i);
    return v.first(i).toByteArray();
}

// A quoted string (to its last quote, so that quotes inside it stay, or to the end of the
// line when it has none), or else the whole of v.
QByteArray textValue(QByteArrayView v) {
    const QByteArray t = trimmed(v);
    if (!t.startsWith('"'))
        return t;
    const qsizetype end = t.lastIndexOf('"');
    return end <= 0 ? t.mid(1) : t.mid(1, end - 1);
}

// "mm:ss:ff" in frames, or -1.
qint64 frames(QByteArrayView v) {
    const QList<QByteArray> parts = trimmed(v).split(':');
    if (parts.size() != 3)
        return -1;
    qint64 n[3];
    for (int i = 0; i < 3; ++i) {
        const QByteArray& p = parts[i];
        if (p.isEmpty() || p.size() > (i == 0 ? 5 : 2))
            return -1;
        n[i] = 0;
        for (char c : p) {
            if (c < '0' || c > '9')
                return -1;
            n[i] = n[i] * 10 + (c - '0');
        }
    }
    if (n[1] >= 60 || n[2] >= 75)
        return -1;
    return (n[0] * 60 + n[1]) * 75 + n[2];
}

int number(QByteArrayView v) {
    const QByteArray t = trimmed(v);
    if (t.isEmpty() || t.size() > 4)
        return -1;
    int n = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The type word of a FILE line; nullopt for a word that is no type.
std::optional<CueSheet::FileType> typeWord(const QByteArray& word) {
    using T = CueSheet::FileType;
    const QByteArray w = word.toUpper();
    if (w == "BINARY")
        return T::Binary;
    if (w == "MOTOROLA")
        return T::Motorola;
    if (w == "WAVE" || w == "WAV")
        return T::Wave;
    if (w == "FLAC")
        return T::Flac;
    if (w == "AIFF" || w == "AIF")
        return T::Aiff;
    if (w == "MP3")
        return T::Other;
    return std::nullopt;
}

CueSheet::FileType fileType(const QByteArray& word) {
    if (word.isEmpty())
        return CueSheet::FileType::None;
    return typeWord(word).value_or(CueSheet::FileType::Other);
}

// The name and type of a FILE line's arguments (trimmed). A quoted name may hold quotes
// itself ("Say "Hi".wav" WAVE): it closes at the last quote that only a type follows, else
// at the last one that a known type and more follow, else at the last quote.
CueSheet::File fileLine(const QByteArray& r) {
    CueSheet::File f;
    // The line's last word, and where the spaces before it begin.
    qsizetype lastWord = r.size();
    while (lastWord > 0 && !isSpace(r[lastWord - 1]))
        --lastWord;
    qsizetype gap = lastWord;
    while (gap > 0 && isSpace(r[gap - 1]))
        --gap;
    if (!r.startsWith('"')) {
        // Unquoted: the name may hold spaces; the last word is the type when it is one.
        const auto type = gap > 0 ? typeWord(r.mid(lastWord)) : std::nullopt;
        f.name = type ? r.first(gap) : r;
        f.type = type.value_or(CueSheet::FileType::None);
        return f;
    }
    qsizetype close = gap > 1 && r[gap - 1] == '"' ? gap - 1 : -1;
    bool typeThenMore = false;
    if (close < 0) {
        for (qsizetype q = r.lastIndexOf('"'); q > 0; q = r.lastIndexOf('"', q - 1)) {
            qsizetype w = q + 1;
            while (w < r.size() && isSpace(r[w]))
                ++w;
            qsizetype e = w;
            while (e < r.size() && !isSpace(r[e]) && e - w <= 8)
                ++e;
            if (w > q + 1 && typeWord(r.mid(w, e - w))) {
                close = q;
                typeThenMore = true;
                break;
            }
        }
    }
    if (close < 0)
        close = r.lastIndexOf('"');
    if (close <= 0) {
        f.name = r.mid(1); // never closed: a damaged line
        return f;
    }
    f.name = r.mid(1, close - 1);
    const QByteArray rest = trimmed(QByteArrayView(r).sliced(close + 1));
    f.type = fileType(typeThenMore ? firstWord(rest, nullptr) : rest);
    return f;
}

// A track's mode: whether it is audio, and the bytes of one of its sectors in the file.
void setMode(CueSheet::Track& t, const QByteArray& word) {
    const QByteArray w = word.toUpper();
    t.audio = w == "AUDIO" || w == "CDG";
    if (w == "CDG") // audio followed by 96 bytes of subchannel
        t.sectorBytes = 2448;
    else if (w.endsWith("/2048"))
        t.sectorBytes = 2048;
    else if (w.endsWith("/2324"))
        t.sectorBytes = 2324;
    else if (w.endsWith("/2336"))
        t.sectorBytes = 2336;
    else
        t.sectorBytes = 2352;
}

} // namespace

CueSheet parseCueSheet(const QByteArray& input) {
    static const QByteArray kBom("\xEF\xBB\xBF");
    QByteArray bytes = input;
    bool utf8 = bytes.startsWith(kBom);
    if (utf8) {
        bytes.remove(0, kBom.size());
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // Written by Windows tools as "Unicode": read as UTF-8 from here on.
        QStringDecoder d(bytes[0] == '\xFF' ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                         QStringDecoder::Flag::Stateless);
        const QString text = d.decode(QByteArrayView(bytes).sliced(2));
        bytes = text.toUtf8();
        utf8 = true;
    } else {
        QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString probe = d.decode(bytes);
        utf8 = !d.hasError();
    }
    auto text = [utf8](const QByteArray& b) {
        return utf8 ? QString::fromUtf8(b) : cp932::decode(b);
    };

    CueSheet sheet;
    CueSheet::Track* track = nullptr;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = at;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        const QByteArray line = trimmed(QByteArrayView(bytes).sliced(at, end - at));
        at = end + 1;
        if (line.isEmpty())
            continue;
        QByteArrayView rest;
        const QByteArray keyword = firstWord(line, &rest).toUpper();
        if (keyword == "FILE") {
            CueSheet::File f = fileLine(trimmed(rest));
            f.cp932 = !utf8;
            sheet.files.push_back(f);
        } else if (keyword == "TRACK") {
            const QByteArray args = trimmed(rest);
            QByteArrayView modeText;
            const QByteArray num = firstWord(args, &modeText);
            CueSheet::Track t;
            t.number = number(num);
            if (t.number < 0) {
                track = nullptr;
                continue;
            }
            setMode(t, trimmed(modeText));
            sheet.tracks.push_back(t);
            track = &sheet.tracks.back();
        } else if (keyword == "INDEX") {
            const QByteArray args = trimmed(rest);
            QByteArrayView time;
            const int n = number(firstWord(args, &time));
            const qint64 f = frames(time);
            if (!track || sheet.files.empty() || f < 0 || n < 0)
                continue;
            CueSheet::Point* p = n == 0 ? &track->index0 : n == 1 ? &track->index1 : nullptr;
            if (p && p->frames < 0)
                *p = {int(sheet.files.size() - 1), f};
        } else if (keyword == "PREGAP" || keyword == "POSTGAP") {
            const qint64 f = frames(rest);
            if (track && f >= 0)
                (keyword == "PREGAP" ? track->pregap : track->postgap) = f;
        } else if (keyword == "TITLE" || keyword == "PERFORMER") {
            const QString value = text(textValue(rest));
            QString& target = keyword == "TITLE" ? (track ? track->title : sheet.title)
                                                 : (track ? track->performer : sheet.performer);
            target = value;
        }
    }
    return sheet;
}
