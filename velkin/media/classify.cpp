#include "classify.h"

#include "cp932.h"
#include "form1.h"

namespace {

QString trimTrailingSpaces(QString s) {
    while (s.endsWith(' '))
        s.chop(1);
    return s;
}

// The title and artist of an MP3's ID3v1 tag; a file without the "TAG" marker carries
// no tag: no title, no artist.
MediaTitle id3v1(FileSystem& fs, const QString& path) {
    MediaTitle m;
    const qint64 len = fs.length(path).value_or(0);
    if (len >= 128) {
        const QByteArray tag = fs.readAt(path, len - 128, 128).value_or(QByteArray());
        if (tag.size() == 128 && tag.startsWith("TAG")) {
            m.title = tagField(tag.mid(3, 30));
            m.artist = tagField(tag.mid(33, 30));
        }
    }
    return m;
}

} // namespace

QString midiTitle(const QByteArray& head) {
    const QString text = cp932::decode(head);
    const QChar ff(cp932::decode(QByteArray(1, char(0xFF))).at(0));
    const qsizetype p1 = text.indexOf(QString(ff) + QChar(0x01)) + 1;
    const qsizetype p3 = text.indexOf(QString(ff) + QChar(0x03)) + 1;
    const qsizetype p = p1 == 0 ? p3 : p3 == 0 ? p1 : std::min(p1, p3);
    if (p == 0)
        return {};
    QString candidate = text.mid(p + 2, 80); // skip FF, the type and the length
    if (qsizetype nul = candidate.indexOf(QChar(0)); nul >= 0)
        candidate.truncate(nul);
    if (qsizetype spaces = candidate.indexOf("   "); spaces >= 0)
        candidate.truncate(spaces);
    return trimTrailingSpaces(candidate);
}

QString tagField(const QByteArray& field) {
    const QString decoded = cp932::decode(field);
    QString kept;
    int bytes = 0;
    for (QChar c : decoded) {
        if (bytes >= 30)
            break;
        kept.append(c);
        bytes += qint16(cp932::codeOf(c)) < 0 ? 2 : 1;
    }
    if (qsizetype nul = kept.indexOf(QChar(0)); nul >= 0)
        kept.truncate(nul);
    return trimTrailingSpaces(kept);
}

void FileStateSet(Form1& form, const QString& path) {
    FileSystem& fs = form.fs();
    if (!fs.canOpen(path)) {
        form.ports.dialogs.beep();
        return;
    }
    const QString base = fs.shownText(form.style().baseName(path));
    form.FileKind = "";
    const QString ending = path.right(3).toLower();

    if (ending == "mid") {
        form.FileKind = "mid";
        const QString title = midiTitle(fs.readAt(path, 0, 200).value_or(QByteArray()));
        if (!title.isEmpty()) {
            form.Label1.setCaption(title + " (" + base + ")");
            form.LastTitle = title;
        } else {
            form.Label1.setCaption(base);
            form.LastTitle = base;
        }
    } else if (ending == "mp3") {
        form.FileKind = "mp3";
        const auto [t, a] = id3v1(fs, path);
        if (!t.isEmpty()) {
            form.Label1.setCaption(a + " [" + t + "] " + form.CrLf + "(" + base + ")");
            form.LastTitle = t;
        } else if (!a.isEmpty()) {
            form.Label1.setCaption(a + " (" + base + ")");
            form.LastTitle = a;
        } else {
            form.Label1.setCaption(base);
            form.LastTitle = base;
        }
    } else if (form.TextPattern.toLower().contains(ending)) {
        form.FileKind = "txt";
        if (!form.PlayingTitle.isEmpty())
            form.Label1.setCaption(form.PlayingTitle);
        return;
    } else {
        form.FileKind = "Other Audio";
        form.Label1.setCaption(base);
        form.LastTitle = base;
    }
    if (form.FindText.isEmpty())
        form.FindText = form.LastTitle;
}

MediaTitle mediaTitle(FileSystem& fs, const PathStyle& style, const QString& path) {
    const QString ending = path.right(3).toLower();
    MediaTitle m;
    if (ending == "mid")
        m.title = midiTitle(fs.readAt(path, 0, 200).value_or(QByteArray()));
    else if (ending == "mp3")
        m = id3v1(fs, path);
    if (m.title.isEmpty())
        m.title = fs.shownText(style.baseName(path));
    return m;
}
