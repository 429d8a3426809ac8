#include "sheetnames.h"

#include "cp932.h"
#include "hostnames.h"

#include <algorithm>
#include <filesystem>

namespace sheetnames {
namespace {

namespace fs = std::filesystem;

// Audio files a rip may have been converted between, in the order they are looked for.
const char* const kAudioExtensions[] = {"flac", "wav", "aiff", "aif"};

Part part(const QByteArray& bytes, bool cp932) {
    return {bytes, cp932 ? cp932::decode(bytes) : hostnames::fromBytes(bytes)};
}

// The spellings a name the sheet gives as text may have on the disk: UTF-8, code page 932,
// and the host's own bytes for the text (stray bytes, a code page 932 name's mark).
QList<QByteArray> spellings(const QString& text) {
    QList<QByteArray> out{text.toUtf8()};
    if (auto codePage = cp932::encodeRaw(text); codePage && !out.contains(*codePage))
        out.append(*codePage);
    if (const QByteArray host = hostnames::toBytes(text); !out.contains(host))
        out.append(host);
    return out;
}

bool isFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(fs::path(path), ec);
}

std::string joined(const std::string& dir, const QByteArray& name) {
    return (dir.empty() || dir.back() != '/' ? dir + "/" : dir) + name.toStdString();
}

std::vector<QByteArray> entriesOf(const std::string& dir) {
    std::vector<QByteArray> out;
    std::error_code ec;
    fs::directory_iterator it(fs::path(dir), ec), end;
    for (; !ec && it != end; it.increment(ec))
        out.push_back(QByteArray::fromStdString(it->path().filename().native()));
    return out;
}

// The same name with another audio extension, in the case the name's own is written in.
std::vector<Part> otherAudioNames(const Part& p) {
    const qsizetype dot = p.bytes.lastIndexOf('.');
    const qsizetype textDot = p.text.lastIndexOf('.');
    if (dot <= 0 || textDot <= 0)
        return {};
    const QByteArray ext = p.bytes.mid(dot + 1);
    bool known = false;
    for (const char* e : kAudioExtensions)
        known = known || ext.compare(e, Qt::CaseInsensitive) == 0;
    if (!known)
        return {};
    const bool upper = ext == ext.toUpper();
    std::vector<Part> out;
    for (const char* e : kAudioExtensions) {
        if (ext.compare(e, Qt::CaseInsensitive) == 0)
            continue;
        const QByteArray other = upper ? QByteArray(e).toUpper() : QByteArray(e);
        out.push_back({p.bytes.first(dot + 1) + other, p.text.first(textDot + 1) + other});
    }
    return out;
}

bool isWindowsDrive(const QByteArray& part) {
    return part.size() == 2 && part[1] == ':' && QChar(part[0]).isLetter();
}

} // namespace

std::vector<Part> split(const QByteArray& name, bool cp932) {
    std::vector<Part> out;
    QByteArray current;
    const auto* p = reinterpret_cast<const unsigned char*>(name.constData());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (cp932 && cp932::isLead(p[i]) && i + 1 < n && cp932::isTrail(p[i + 1])) {
            current += name.mid(i, 2);
            ++i;
        } else if (p[i] == '\\' || p[i] == '/') {
            out.push_back(part(current, cp932));
            current.clear();
        } else {
            current += char(p[i]);
        }
    }
    out.push_back(part(current, cp932));
    return out;
}

QString folded(const QString& text) {
    // Code page 932 as Windows reads it, against the JIS tables other systems convert with.
    static const std::pair<char16_t, char16_t> kVariants[] = {
        {u'\u301C', u'\uFF5E'}, {u'\u2016', u'\u2225'}, {u'\u2212', u'\uFF0D'},
        {u'\u00A2', u'\uFFE0'}, {u'\u00A3', u'\uFFE1'}, {u'\u00AC', u'\uFFE2'},
        {u'\u2014', u'\u2015'}};
    // The host's mark before a code page 932 name is not part of what the sheet means.
    QString s = QString(text)
                    .remove(QChar(hostnames::kCodePageMark))
                    .normalized(QString::NormalizationForm_C)
                    .toCaseFolded();
    for (QChar& c : s)
        for (const auto& [from, to] : kVariants)
            if (c == QChar(from))
                c = QChar(to);
    return s.normalized(QString::NormalizationForm_C);
}

int match(const Part& wanted, const std::vector<QByteArray>& entries) {
    QList<QByteArray> candidates{wanted.bytes};
    candidates += spellings(wanted.text);
    for (const QByteArray& s : candidates)
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == s)
                return int(i);
    const std::vector<int> folded = Finder::Folder(entries).folded(wanted);
    return folded.size() == 1 ? folded.front() : -1;
}

Finder::Folder::Folder(std::vector<QByteArray> names) : entries(std::move(names)) {
    for (size_t i = 0; i < entries.size(); ++i) {
        // As the host shows the name, and as code page 932 reads it.
        const QString host = sheetnames::folded(hostnames::fromBytes(entries[i]));
        const QString codePage = sheetnames::folded(cp932::decode(entries[i]));
        byFolded.insert(host, int(i));
        if (codePage != host)
            byFolded.insert(codePage, int(i));
    }
}

std::vector<int> Finder::Folder::folded(const Part& wanted) const {
    const QList<int> found = byFolded.values(sheetnames::folded(wanted.text));
    std::vector<int> out(found.begin(), found.end());
    std::sort(out.begin(), out.end());
    return out;
}

const Finder::Folder& Finder::folder(const std::string& dir) {
    auto it = m_folders.find(dir);
    if (it == m_folders.end())
        it = m_folders.emplace(dir, Folder(entriesOf(dir))).first;
    return it->second;
}

std::optional<QByteArray> Finder::entry(const std::string& dir, const Part& wanted, bool file) {
    auto fits = [&](const QByteArray& name) {
        const std::string path = joined(dir, name);
        return file ? isFile(path) : isFolder(path);
    };
    // As written: no need to read the folder.
    if (fits(wanted.bytes))
        return wanted.bytes;
    for (const QByteArray& s : spellings(wanted.text))
        if (fits(s))
            return s;
    const Folder& f = folder(dir);
    std::optional<QByteArray> found;
    for (int i : f.folded(wanted)) {
        if (!fits(f.entries[size_t(i)]))
            continue;
        if (found)
            return std::nullopt; // two files: which one the sheet means cannot be told
        found = f.entries[size_t(i)];
    }
    return found;
}

std::optional<std::string> Finder::walk(std::string at, const std::vector<Part>& parts) {
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        const bool last = i + 1 == parts.size();
        if (p.bytes.isEmpty() || p.bytes == "." || p.bytes == "..") {
            if (last)
                return std::nullopt;
            if (p.bytes == "..")
                at = joined(at, "..");
            continue;
        }
        std::optional<QByteArray> found = entry(at, p, last);
        if (!found && last)
            for (const Part& other : otherAudioNames(p))
                if ((found = entry(at, other, true)))
                    break;
        if (!found)
            return std::nullopt;
        at = joined(at, *found);
    }
    return at;
}

std::optional<std::string> Finder::find(const std::string& dir, const QByteArray& name,
                                        bool cp932) {
    const std::vector<Part> parts = split(name, cp932);
    if (parts.empty() || parts.back().bytes.isEmpty())
        return std::nullopt;
    const bool absolute = parts.size() > 1 && parts.front().bytes.isEmpty();
    // A drive of the machine the sheet was written on is no folder here.
    if (!isWindowsDrive(parts.front().bytes))
        if (auto path = walk(absolute ? std::string("/") : dir, parts))
            return path;
    if (parts.size() > 1)
        return walk(dir, {parts.back()});
    return std::nullopt;
}

std::optional<std::string> find(const std::string& dir, const QByteArray& name, bool cp932) {
    return Finder().find(dir, name, cp932);
}

} // namespace sheetnames
