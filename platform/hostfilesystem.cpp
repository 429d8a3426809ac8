#include "hostfilesystem.h"

#include "cp932.h"
#include "hostnames.h"
#include "namepattern.h"
#include "replacingfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// POSIX calls on the bytes of each name: Qt's own file classes take names as UTF-8 and
// cannot reach a file whose name is not.
namespace {

using hostnames::toBytes;

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd;
};

bool statOf(const QByteArray& path, struct stat& st) {
    return !path.isEmpty() && ::stat(path.constData(), &st) == 0;
}

// Opens a regular file for reading and nothing else. The type is looked at before the
// open, so a device is never opened at all, and again after it, since the name may have
// changed in between; O_NONBLOCK keeps a FIFO put there meanwhile from waiting for a writer.
int openRegular(const QByteArray& path, struct stat* out = nullptr) {
    struct stat st;
    if (!statOf(path, st) || !S_ISREG(st.st_mode))
        return -1;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (out)
        *out = st;
    return fd;
}

// Up to count bytes from offset; false on a read error.
bool readFully(int fd, qint64 offset, qint64 count, QByteArray& out) {
    out.clear();
    qint64 at = offset;
    while (count > 0) {
        const qint64 chunk = std::min<qint64>(count, 1 << 20);
        const qsizetype old = out.size();
        out.resize(old + chunk);
        const ssize_t n = ::pread(fd, out.data() + old, size_t(chunk), off_t(at));
        if (n < 0 && errno == EINTR) {
            out.resize(old);
            continue;
        }
        if (n < 0)
            return false;
        out.resize(old + n);
        if (n == 0)
            break;
        at += n;
        count -= n;
    }
    return true;
}

QByteArray directoryOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

using Writer = std::function<bool(const char*, qint64)>;

// Writes a file beside target, flushed to the disk, and renames it over target: a failure
// at any point (a full disk, a read-only directory) leaves the old file as it was, and a kill
// leaves no stray file (see ReplacingFile). fill hands the bytes to the writer it is given.
bool replace(QByteArray target, mode_t mode, const std::function<bool(const Writer&)>& fill) {
    struct stat st;
    if (::lstat(target.constData(), &st) == 0 && S_ISLNK(st.st_mode) &&
        ::stat(target.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        // Write through a link to the regular file it names, and keep the link. A link to
        // anything else (a device, a FIFO) is itself replaced: what it names is never touched.
        char real[PATH_MAX];
        if (::realpath(target.constData(), real))
            target = real;
    }
    ReplacingFile file(target);
    return file.open(mode) &&
           fill([&file](const char* data, qint64 size) { return file.write(data, size); }) &&
           file.commit();
}

bool plainAscii(const QByteArray& bytes) {
    for (char c : bytes)
        if (quint8(c) >= 0x80)
            return false;
    return true;
}

bool isPseudoFileSystem(const QByteArray& type) {
    static const QList<QByteArray> pseudo = {
        "proc",        "sysfs",          "devtmpfs",  "devpts",      "tmpfs",      "cgroup",
        "cgroup2",     "securityfs",     "pstore",    "debugfs",     "tracefs",    "configfs",
        "fusectl",     "mqueue",         "hugetlbfs", "binfmt_misc", "autofs",     "bpf",
        "efivarfs",    "overlay",        "nsfs",      "ramfs",       "rpc_pipefs", "squashfs",
        "fuse.portal", "fuse.gvfsd-fuse"};
    return pseudo.contains(type);
}

char16_t folded(char16_t c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
    return QChar::toCaseFolded(c);
}

// The text a name shows: the mark of a code page 932 name is not drawn, and the name sorts
// where its text does.
QStringView shown(const QString& name) {
    QStringView v(name);
    return !v.isEmpty() && v[0] == hostnames::kCodePageMark ? v.mid(1) : v;
}

// Letter case ignored, then as spelled, as a directory listing shows names; twins that
// show alike, UTF-8 first. Compared in place: no folded copy of each name is made.
bool listingOrder(const QString& fullA, const QString& fullB) {
    const QStringView a = shown(fullA);
    const QStringView b = shown(fullB);
    const QChar* pa = a.data();
    const QChar* pb = b.data();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = pa[i].unicode();
        const char16_t cb = pb[i].unicode();
        if (ca == cb)
            continue;
        const char16_t fa = folded(ca);
        const char16_t fb = folded(cb);
        if (fa != fb)
            return fa < fb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    if (a != b)
        return a < b;
    return fullA.size() < fullB.size();
}

// Sorts in listing order on a cheap key: eight folded characters after the prefix that all
// names share, one byte each, so most comparisons are one of two integers. A character
// that folds beyond ASCII ends the key; names equal in their keys are compared in full.
void sortForListing(QStringList& names) {
    if (names.size() < 2)
        return;
    qsizetype shared = shown(names.first()).size();
    for (const QString& n : names) {
        const QStringView first = shown(names.first());
        const QStringView other = shown(n);
        qsizetype i = 0;
        const qsizetype most = std::min(shared, other.size());
        while (i < most && folded(first[i].unicode()) == folded(other[i].unicode()))
            ++i;
        shared = i;
        if (shared == 0)
            break;
    }
    struct Keyed {
        quint64 key;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(names.size()));
    for (QString& n : names) {
        quint64 key = 0;
        const QStringView v = shown(n);
        int k = 0;
        for (qsizetype i = shared; i < v.size() && k < 8; ++i, ++k) {
            const char16_t f = folded(v[i].unicode());
            if (f >= 0x80) {
                key |= quint64(0xFF) << (8 * (7 - k));
                break;
            }
            key |= quint64(f) << (8 * (7 - k));
        }
        keyed.push_back({key, std::move(n)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.key != b.key ? a.key < b.key : listingOrder(a.name, b.name);
    });
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i] = std::move(keyed[size_t(i)].name);
}

} // namespace

bool HostFileSystem::canOpen(const QString& path) const {
    Fd fd(openRegular(toBytes(path)));
    return fd.ok();
}

std::optional<qint64> HostFileSystem::length(const QString& path) const {
    struct stat st;
    if (!statOf(toBytes(path), st) || !S_ISREG(st.st_mode))
        return std::nullopt;
    return qint64(st.st_size);
}

std::optional<QByteArray> HostFileSystem::readAt(const QString& path, qint64 offset,
                                                 qint64 count) const {
    if (offset < 0 || count < 0)
        return std::nullopt;
    Fd fd(openRegular(toBytes(path)));
    QByteArray data;
    if (!fd.ok() || !readFully(fd.get(), offset, count, data))
        return std::nullopt;
    return data;
}

std::optional<QByteArray> HostFileSystem::readAll(const QString& path) const {
    struct stat st;
    Fd fd(openRegular(toBytes(path), &st));
    QByteArray data;
    // The length seen at the open: a file that grows meanwhile is read as it was then.
    if (!fd.ok() || !readFully(fd.get(), 0, qint64(st.st_size), data))
        return std::nullopt;
    return data;
}

bool HostFileSystem::writeAll(const QString& path, const QByteArray& bytes) {
    const QByteArray target = toBytes(path);
    if (target.isEmpty())
        return false;
    struct stat st;
    const mode_t mode =
        statOf(target, st) && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : newFileMode();
    return replace(target, mode, [&bytes](const Writer& write) {
        return write(bytes.constData(), bytes.size());
    });
}

bool HostFileSystem::createIfMissing(const QString& path) {
    const QByteArray p = toBytes(path);
    if (p.isEmpty())
        return false;
    const int fd = ::open(p.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    struct stat st;
    return errno == EEXIST && statOf(p, st) && S_ISREG(st.st_mode);
}

bool HostFileSystem::remove(const QString& path) {
    const QByteArray p = toBytes(path);
    struct stat st;
    if (p.isEmpty() || ::lstat(p.constData(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return false;
    return ::unlink(p.constData()) == 0;
}

bool HostFileSystem::copy(const QString& source, const QString& target) {
    const QByteArray from = toBytes(source);
    struct stat in;
    Fd fd(openRegular(from, &in));
    if (!fd.ok())
        return false;
    const QByteArray to = toBytes(target); // a name's text is one spelling: its own bytes
    struct stat out;
    if (statOf(to, out) && out.st_dev == in.st_dev && out.st_ino == in.st_ino)
        return false;
    return replace(to, in.st_mode & 07777, [&fd](const Writer& write) {
        QByteArray chunk;
        for (qint64 at = 0;; at += chunk.size()) {
            if (!readFully(fd.get(), at, 1 << 20, chunk))
                return false;
            if (chunk.isEmpty())
                return true;
            if (!write(chunk.constData(), chunk.size()))
                return false;
        }
    });
}

bool HostFileSystem::sameFile(const QString& a, const QString& b) const {
    struct stat sa, sb;
    return statOf(toBytes(a), sa) && statOf(toBytes(b), sb) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

QString HostFileSystem::resolved(const QString& path) const {
    char real[PATH_MAX];
    const QByteArray p = toBytes(path);
    if (p.isEmpty() || !::realpath(p.constData(), real))
        return path;
    return hostnames::pathFromBytes(QByteArray(real));
}

bool HostFileSystem::isDirectory(const QString& path) const {
    struct stat st;
    return statOf(toBytes(path), st) && S_ISDIR(st.st_mode);
}

bool HostFileSystem::isWritableDirectory(const QString& path) const {
    const QByteArray p = toBytes(path);
    struct stat st;
    return statOf(p, st) && S_ISDIR(st.st_mode) && ::access(p.constData(), W_OK | X_OK) == 0;
}

bool HostFileSystem::makeDirectories(const QString& path) {
    const QByteArray p = toBytes(path);
    if (p.isEmpty())
        return false;
    // Private to the user, as the XDG rules ask of folders a program makes for its settings.
    for (qsizetype i = p.indexOf('/', 1); i >= 0; i = p.indexOf('/', i + 1))
        ::mkdir(p.left(i).constData(), 0700);
    ::mkdir(p.constData(), 0700);
    struct stat st;
    return statOf(p, st) && S_ISDIR(st.st_mode);
}

QStringList HostFileSystem::drives() const {
    QStringList out{"/"};
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || isPseudoFileSystem(v.fileSystemType()))
            continue;
        // Read back to its bytes, then as names are.
        QString root = hostnames::pathFromBytes(QFile::encodeName(v.rootPath()));
        if (!out.contains(root))
            out.append(root);
    }
    return out;
}

std::optional<FileSystem::Listing> HostFileSystem::list(const QString& dir,
                                                        const QString& pattern) const {
    const QByteArray d = toBytes(dir);
    DIR* stream = d.isEmpty() ? nullptr : ::opendir(d.constData());
    if (!stream)
        return std::nullopt;
    const NamePattern wanted(pattern);
    Listing out;
    const int dfd = ::dirfd(stream);
    while (const dirent* e = ::readdir(stream)) {
        const char* name = e->d_name;
        if (name[0] == '.')
            continue; // ".", ".." and hidden entries, as the file manager shows them
        unsigned char type = e->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(dfd, name, &st, 0) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type != DT_DIR && type != DT_REG)
            continue; // FIFOs, devices and sockets are not files to open
        const QByteArray bytes = QByteArray::fromRawData(name, qsizetype(std::strlen(name)));
        QString n = plainAscii(bytes) ? QString::fromLatin1(bytes) : hostnames::fromBytes(bytes);
        if (type == DT_DIR)
            out.directories.append(std::move(n));
        else if (wanted.matches(shown(n)))
            out.files.append(std::move(n));
    }
    ::closedir(stream);
    sortForListing(out.directories);
    sortForListing(out.files);
    return out;
}

std::optional<QStringList> HostFileSystem::directories(const QString& dir) const {
    auto l = list(dir, "*");
    return l ? std::optional<QStringList>(std::move(l->directories)) : std::nullopt;
}

std::optional<QStringList> HostFileSystem::files(const QString& dir) const {
    auto l = list(dir, "*");
    return l ? std::optional<QStringList>(std::move(l->files)) : std::nullopt;
}

QString HostFileSystem::programDirectory() const {
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0)
        return hostnames::pathFromBytes(directoryOf(QByteArray(exe, n)));
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString HostFileSystem::shownText(const QString& text) const {
    return hostnames::shownText(text);
}

QString HostFileSystem::storedPath(const QString& path) const {
    struct stat st;
    const auto there = [&st](const QString& p) {
        return ::lstat(toBytes(p).constData(), &st) == 0;
    };
    if (!path.startsWith('/') || there(path))
        return path;
    const QStringList parts = path.split('/');
    // Each part as written where the rest is found below it, else in the code page's
    // spelling: a UTF-8 twin of a directory does not hide what lies in the other.
    const std::function<std::optional<QString>(const QString&, qsizetype)> below =
        [&](const QString& out, qsizetype i) -> std::optional<QString> {
        if (i == parts.size())
            return out;
        const QString& part = parts[i];
        const QString marked = QChar(hostnames::kCodePageMark) + part;
        QStringList spellings{part};
        if (!part.startsWith(hostnames::kCodePageMark) && toBytes(marked) != toBytes(part))
            spellings << marked;
        for (const QString& s : spellings)
            if (there(out + '/' + s))
                if (auto found = below(out + '/' + s, i + 1))
                    return found;
        return std::nullopt;
    };
    return below(QString(), 1).value_or(path);
}
