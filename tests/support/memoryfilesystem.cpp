#include "memoryfilesystem.h"

MemoryFileSystem::MemoryFileSystem() {
    addDrive("C:\\");
}

QString MemoryFileSystem::key(const QString& path) {
    // Resolve "." and "..", drop a trailing "\" except at a root, ignore letter case.
    QStringList parts = path.split('\\', Qt::SkipEmptyParts);
    QStringList out;
    for (const QString& p : parts) {
        if (p == ".")
            continue;
        if (p == "..") {
            if (out.size() > 1)
                out.removeLast();
            continue;
        }
        out.append(p);
    }
    if (out.isEmpty())
        return {};
    QString k = out.join('\\').toLower();
    if (out.size() == 1)
        k += '\\';
    return k;
}

QString MemoryFileSystem::parentKey(const QString& k) {
    int i = k.lastIndexOf('\\', k.endsWith('\\') ? k.size() - 2 : -1);
    if (i < 0)
        return {};
    QString p = k.left(i);
    return p.size() == 2 ? p + '\\' : p;
}

void MemoryFileSystem::addDrive(const QString& root) {
    const std::lock_guard lock(m_lock);
    m_drives.append(root);
    m_nodes[key(root)] = Node{root, true, {}};
}

void MemoryFileSystem::addDir(const QString& path) {
    const std::lock_guard lock(m_lock);
    QString k = key(path);
    if (k.isEmpty() || m_nodes.contains(k))
        return;
    if (k.size() <= 3) {
        addDrive(path.left(2) + '\\');
        return;
    }
    addDir(path.left(path.lastIndexOf('\\') < 3 ? 3 : path.lastIndexOf('\\')));
    m_nodes[k] = Node{path, true, {}};
}

void MemoryFileSystem::addFile(const QString& path, const QByteArray& data) {
    const std::lock_guard lock(m_lock);
    int i = path.lastIndexOf('\\');
    addDir(path.left(i < 3 ? 3 : i));
    m_nodes[key(path)] = Node{path, false, data};
}

bool MemoryFileSystem::exists(const QString& path) const {
    const std::lock_guard lock(m_lock);
    return node(path) != nullptr;
}

const MemoryFileSystem::Node* MemoryFileSystem::node(const QString& path) const {
    auto it = m_nodes.find(key(path));
    return it == m_nodes.end() ? nullptr : &*it;
}

bool MemoryFileSystem::canOpen(const QString& path) const {
    const std::lock_guard lock(m_lock);
    const Node* n = node(path);
    return n && !n->dir && !unreadable.contains(path);
}

std::optional<qint64> MemoryFileSystem::length(const QString& path) const {
    const std::lock_guard lock(m_lock);
    if (!canOpen(path) || vanishOnRead.contains(path))
        return std::nullopt;
    return node(path)->data.size();
}

std::optional<QByteArray> MemoryFileSystem::readAt(const QString& path, qint64 offset,
                                                   qint64 count) const {
    const std::lock_guard lock(m_lock);
    ++reads;
    if (!canOpen(path) || vanishOnRead.contains(path) || offset < 0)
        return std::nullopt;
    return node(path)->data.mid(offset, count);
}

std::optional<QByteArray> MemoryFileSystem::readAll(const QString& path) const {
    const std::lock_guard lock(m_lock);
    ++reads;
    if (!canOpen(path) || vanishOnRead.contains(path))
        return std::nullopt;
    return node(path)->data;
}

bool MemoryFileSystem::writable(const QString& fileKey) const {
    QString parent = parentKey(fileKey);
    auto it = m_nodes.find(parent);
    if (it == m_nodes.end() || !it->dir)
        return false;
    for (const QString& d : unwritableDirs)
        if (key(d) == parent)
            return false;
    return !diskFull;
}

bool MemoryFileSystem::writeAll(const QString& path, const QByteArray& bytes) {
    if (beforeWrite)
        beforeWrite(path);
    const std::lock_guard lock(m_lock);
    QString k = key(path);
    if (k.isEmpty() || !writable(k) || (m_nodes.contains(k) && m_nodes[k].dir))
        return false;
    QString spelled = m_nodes.contains(k) ? m_nodes[k].path : path;
    m_nodes[k] = Node{spelled, false, bytes};
    ++writes;
    return true;
}

bool MemoryFileSystem::createIfMissing(const QString& path) {
    const std::lock_guard lock(m_lock);
    if (const Node* n = node(path))
        return !n->dir;
    QString k = key(path);
    if (k.isEmpty() || !writable(k))
        return false;
    m_nodes[k] = Node{path, false, {}};
    return true;
}

bool MemoryFileSystem::remove(const QString& path) {
    const std::lock_guard lock(m_lock);
    const Node* n = node(path);
    if (!n || n->dir)
        return false;
    for (const QString& d : unwritableDirs)
        if (key(d) == parentKey(key(path)))
            return false;
    m_nodes.remove(key(path));
    return true;
}

bool MemoryFileSystem::copy(const QString& source, const QString& target) {
    const std::lock_guard lock(m_lock);
    if (!canOpen(source) || sameFile(source, target))
        return false;
    QByteArray data = node(source)->data;
    return writeAll(target, data);
}

bool MemoryFileSystem::sameFile(const QString& a, const QString& b) const {
    const std::lock_guard lock(m_lock);
    return exists(a) && key(a) == key(b);
}

QString MemoryFileSystem::resolved(const QString& path) const {
    const std::lock_guard lock(m_lock);
    const Node* n = node(path);
    return n ? n->path : path;
}

bool MemoryFileSystem::isDirectory(const QString& path) const {
    const std::lock_guard lock(m_lock);
    const Node* n = node(path);
    return n && n->dir && !unreadable.contains(path);
}

bool MemoryFileSystem::isWritableDirectory(const QString& path) const {
    const std::lock_guard lock(m_lock);
    if (!isDirectory(path) || diskFull)
        return false;
    for (const QString& d : unwritableDirs)
        if (key(d) == key(path))
            return false;
    return true;
}

bool MemoryFileSystem::makeDirectories(const QString& path) {
    const std::lock_guard lock(m_lock);
    addDir(path);
    return isDirectory(path);
}

QStringList MemoryFileSystem::drives() const {
    const std::lock_guard lock(m_lock);
    return m_drives;
}

namespace {
QString lastPart(const QString& p) {
    return p.mid(p.lastIndexOf('\\') + 1);
}
} // namespace

std::optional<QStringList> MemoryFileSystem::directories(const QString& dir) const {
    const std::lock_guard lock(m_lock);
    if (!isDirectory(dir))
        return std::nullopt;
    QString k = key(dir);
    QStringList out;
    for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it)
        if (it->dir && it.key() != k && parentKey(it.key()) == k)
            out.append(lastPart(it->path));
    out.sort(Qt::CaseInsensitive);
    return out;
}

std::optional<QStringList> MemoryFileSystem::files(const QString& dir) const {
    const std::lock_guard lock(m_lock);
    if (!isDirectory(dir))
        return std::nullopt;
    QString k = key(dir);
    QStringList out;
    for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it)
        if (!it->dir && parentKey(it.key()) == k)
            out.append(lastPart(it->path));
    out.sort(Qt::CaseInsensitive);
    return out;
}
