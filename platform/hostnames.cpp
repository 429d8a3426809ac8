#include "hostnames.h"

#include "cp932.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace hostnames {
namespace {

// A byte b that is neither UTF-8 nor code page 932 text, in a name read as UTF-8 otherwise.
// The lead bytes' characters are the codec's own for lone lead bytes.
constexpr char16_t kByteBase = 0xF700;

bool isReserved(QChar c) {
    return c.unicode() >= kByteBase + 0x80 && c.unicode() <= kByteBase + 0xFF;
}

bool isAscii(QStringView s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// The length of the well-formed UTF-8 sequence at p, or 0.
qsizetype utf8Length(const unsigned char* p, qsizetype n) {
    const qsizetype len = p[0] < 0x80 ? 1 : p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4;
    return len <= n && cp932::isUtf8(QByteArray::fromRawData(reinterpret_cast<const char*>(p), len))
               ? len
               : 0;
}

// UTF-8 where it is well-formed, each other byte a reserved character of its own. UTF-8 for
// a reserved character, or for the mark at the start, is kept as bytes too: read as text it
// would stand for other bytes.
QString mixedText(const QByteArray& name) {
    QString out;
    const auto* p = reinterpret_cast<const unsigned char*>(name.constData());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n;) {
        const qsizetype len = utf8Length(p + i, n - i);
        const QString c = len ? cp932::fromUtf8(name.mid(i, len)) : QString();
        const bool kept =
            len && !(c.size() == 1 && (isReserved(c[0]) || (i == 0 && c[0] == kCodePageMark)));
        if (kept) {
            out += c;
            i += len;
            continue;
        }
        for (qsizetype k = 0; k < std::max<qsizetype>(len, 1); ++k)
            out += QChar(char16_t(kByteBase + p[i + k]));
        i += std::max<qsizetype>(len, 1);
    }
    return out;
}

QByteArray mixedBytes(QStringView part) {
    QByteArray out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= part.size(); ++i) {
        const bool reserved = i < part.size() && isReserved(part[i]);
        if (reserved || i == part.size()) {
            out += part.mid(start, i - start).toUtf8();
            if (reserved)
                out += char(part[i].unicode() - kByteBase);
            start = i + 1;
        }
    }
    return out;
}

// The code page 932 text of a name in which every byte is part of a character of the code
// page, or nothing. A pair that is a character's second code (NEC and IBM rows) would be
// written back as its first: such a pair is kept as two characters of one byte each.
std::optional<QString> codePageText(const QByteArray& name) {
    QString out;
    out.reserve(name.size());
    const auto* p = reinterpret_cast<const unsigned char*>(name.constData());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n;) {
        const bool pair = cp932::isLead(p[i]) && i + 1 < n && cp932::isTrail(p[i + 1]);
        const QString c = cp932::decode(name.mid(i, pair ? 2 : 1));
        if (cp932::isSubstitute(c[0]))
            return std::nullopt;
        if (pair && cp932::codeOf(c[0]) != (p[i] << 8 | p[i + 1])) {
            out += cp932::decode(name.mid(i, 1));
            out += cp932::decode(name.mid(i + 1, 1));
        } else {
            out += c;
        }
        i += pair ? 2 : 1;
    }
    if (cp932::encodeRaw(out) != name)
        return std::nullopt;
    return out;
}

QByteArray partBytes(QStringView part) {
    if (!part.isEmpty() && part[0] == kCodePageMark)
        if (auto raw = cp932::encodeRaw(part.mid(1).toString()))
            return *raw;
    for (QChar c : part)
        if (isReserved(c))
            return mixedBytes(part);
    return part.toUtf8();
}

bool sameDirectory(const QByteArray& a, const char* b) {
    struct stat sa, sb;
    return ::stat(a.constData(), &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool hasDotSegments(const QByteArray& path) {
    for (const QByteArray& s : path.split('/'))
        if (s == "." || s == "..")
            return true;
    return false;
}

} // namespace

QString fromBytes(const QByteArray& name) {
    if (cp932::isUtf8(name)) {
        QString text = cp932::fromUtf8(name);
        bool plain = text.isEmpty() || text[0] != kCodePageMark;
        for (QChar c : text)
            plain = plain && !isReserved(c);
        return plain ? text : mixedText(name);
    }
    if (auto text = codePageText(name))
        return QChar(kCodePageMark) + *text;
    return mixedText(name);
}

QString shownText(const QString& text) {
    if (!text.contains(QChar(kCodePageMark)))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] != kCodePageMark || (i > 0 && text[i - 1] != '/'))
            out += text[i];
    return out;
}

QString pathFromBytes(const QByteArray& path) {
    QString out;
    qsizetype start = 0;
    for (;;) {
        const qsizetype slash = path.indexOf('/', start);
        out += fromBytes(path.mid(start, slash < 0 ? -1 : slash - start));
        if (slash < 0)
            return out;
        out += '/';
        start = slash + 1;
    }
}

QByteArray toBytes(const QString& path) {
    if (isAscii(path))
        return path.toLatin1();
    QByteArray out;
    out.reserve(path.size() * 3);
    qsizetype start = 0;
    for (;;) {
        const qsizetype slash = path.indexOf('/', start);
        out += partBytes(QStringView(path).mid(start, slash < 0 ? -1 : slash - start));
        if (slash < 0)
            return out;
        out += '/';
        start = slash + 1;
    }
}

QString pathFromUrl(const QUrl& url) {
    // toLocalFile() would read the bytes as UTF-8 and lose a name that is not.
    return pathFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QUrl urlFromPath(const QString& path) {
    const QByteArray bytes = absolutePath(toBytes(path));
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

QByteArray workingDirectory() {
    const QByteArray shown = qgetenv("PWD");
    if (shown.startsWith('/') && !hasDotSegments(shown) && sameDirectory(shown, "."))
        return shown;
    char here[PATH_MAX];
    return ::getcwd(here, sizeof here) ? QByteArray(here) : QByteArray();
}

QByteArray absolutePath(const QByteArray& bytes) {
    QByteArray whole = bytes;
    if (!whole.startsWith('/')) {
        const QByteArray here = workingDirectory();
        if (here.isEmpty())
            return bytes;
        whole = here + '/' + whole;
    }
    QList<QByteArray> parts;
    for (const QByteArray& s : whole.split('/'))
        if (!s.isEmpty() && s != ".")
            parts.append(s);
    // ".." leaves the directory before it as the system finds it (through a link, that is
    // not the one named before the link); only a path that is not there is taken lexically.
    QByteArray out;
    qsizetype from = 0;
    if (const qsizetype last = parts.lastIndexOf(".."); last >= 0) {
        char real[PATH_MAX];
        if (::realpath(('/' + parts.mid(0, last + 1).join('/')).constData(), real)) {
            out = real;
            from = last + 1;
            if (out == "/")
                out.clear();
        }
    }
    for (qsizetype i = from; i < parts.size(); ++i) {
        if (parts[i] == "..")
            out.truncate(std::max<qsizetype>(out.lastIndexOf('/'), 0));
        else
            out += '/' + parts[i];
    }
    if (out.isEmpty())
        return "/";
    if (whole.endsWith('/'))
        out += '/';
    return out;
}

QString commandLinePath(const QList<QByteArray>& arguments) {
    const QByteArray whole = arguments.join(' ');
    return whole.isEmpty() ? QString() : pathFromBytes(absolutePath(whole));
}

} // namespace hostnames
