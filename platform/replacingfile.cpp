#include "replacingfile.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kMarker[] = ".saving-";

QByteArray directoryOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray baseName(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// The pid in ".NAME.saving-PID-XXXXXX", or 0 when the name is not of that pattern.
pid_t writerOf(const QByteArray& name) {
    if (!name.startsWith('.'))
        return 0;
    const qsizetype at = name.lastIndexOf(kMarker);
    if (at <= 0)
        return 0;
    const QByteArray rest = name.mid(at + qsizetype(sizeof kMarker) - 1);
    const qsizetype dash = rest.indexOf('-');
    if (dash <= 0 || rest.size() - dash - 1 != 6)
        return 0;
    bool ok = false;
    const long pid = rest.left(dash).toLong(&ok);
    return ok && pid > 0 ? pid_t(pid) : 0;
}

bool writeAllOf(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// The rename goes through the directory, so it would replace a file the user may not write as
// long as the directory is writable. Such a file is kept, as Windows keeps a read-only file;
// root, whom permissions do not stop, keeps a file that has no write permission for anyone.
bool mayReplace(const QByteArray& target) {
    struct stat st;
    if (::stat(target.constData(), &st) != 0)
        return true; // nothing there yet, or nothing readable: the rename decides
    if (!S_ISREG(st.st_mode))
        return true;
    const bool writable = ::geteuid() == 0
                              ? (st.st_mode & 0222) != 0
                              : ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) == 0;
    if (!writable)
        errno = EACCES;
    return writable;
}

} // namespace

ReplacingFile::ReplacingFile(QByteArray target, Temporary temporary)
    : m_target(std::move(target)), m_dir(directoryOf(m_target)), m_kind(temporary) {}

ReplacingFile::~ReplacingFile() {
    cancel();
}

void ReplacingFile::clearStale(const QByteArray& dir) {
    DIR* d = ::opendir(dir.constData());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        const pid_t pid = writerOf(name);
        if (pid == 0 || pid == ::getpid())
            continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue; // still running, or not ours to judge
        ::unlinkat(::dirfd(d), name.constData(), 0);
    }
    ::closedir(d);
}

bool ReplacingFile::nameTemporary() {
    const QByteArray stem =
        m_dir + "/." + baseName(m_target) + kMarker + QByteArray::number(::getpid()) + '-';
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = stem;
        for (int i = 0; i < 6; ++i)
            candidate += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        int rc;
        if (m_fd >= 0 && m_temporary.isEmpty()) {
            // The unnamed file gets its name through its /proc entry.
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
            rc = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(),
                          AT_SYMLINK_FOLLOW);
        } else {
            const int fd =
                ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0)
                m_fd = fd;
            rc = fd >= 0 ? 0 : -1;
        }
        if (rc == 0) {
            m_temporary = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool ReplacingFile::open(std::optional<mode_t> mode) {
    cancel();
    if (!mayReplace(m_target))
        return false;
    clearStale(m_dir);
#ifdef O_TMPFILE
    if (m_kind == Temporary::UnnamedWherePossible && ::access("/proc/self/fd", X_OK) == 0)
        m_fd = ::open(m_dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
    // Not every file system has unnamed files (FAT, NFS, many FUSE ones): name it now.
    if (m_fd < 0 && !nameTemporary())
        return false;
    struct stat old;
    if (!mode && ::stat(m_target.constData(), &old) == 0)
        mode = old.st_mode & 07777;
    if (mode)
        ::fchmod(m_fd, *mode);
    return true;
}

bool ReplacingFile::write(const char* data, qint64 size) {
    return m_fd >= 0 && writeAllOf(m_fd, data, size);
}

bool ReplacingFile::commit() {
    if (m_fd < 0)
        return false;
    // The target may have been write-protected while this file was written.
    bool ok = ::fsync(m_fd) == 0 && mayReplace(m_target) &&
              (!m_temporary.isEmpty() || nameTemporary()) &&
              ::rename(m_temporary.constData(), m_target.constData()) == 0;
    if (!ok) {
        cancel();
        return false;
    }
    ::close(m_fd);
    m_fd = -1;
    m_temporary.clear();
    // The rename itself on disk, for a power cut right after.
    const int dir = ::open(m_dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void ReplacingFile::cancel() {
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
