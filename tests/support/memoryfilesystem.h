#pragma once

#include "filesystem.h"

#include <QMap>
#include <QSet>

#include <atomic>
#include <functional>
#include <mutex>

// A file system in memory with Windows paths (C:\Music\a.mid), letter case ignored as
// on Windows, and failures that can be switched on. Its calls may come from several threads
// (the running save writes from one of its own); set the failures while none writes.
class MemoryFileSystem : public FileSystem {
public:
    MemoryFileSystem();

    // Set-up. Parents are created as needed.
    void addDrive(const QString& root); // "D:\"
    void addDir(const QString& path);
    void addFile(const QString& path, const QByteArray& data = {});
    QByteArray contents(const QString& path) const { return readAll(path).value_or("<missing>"); }
    bool exists(const QString& path) const;
    QString programDir = "C:\\Tools";

    // Failures.
    QSet<QString> unreadable;           // paths that exist but do not open
    QSet<QString> unwritableDirs;       // directories where nothing can be created or replaced
    std::atomic<bool> diskFull = false; // every write fails part way
    QSet<QString> vanishOnRead;         // opens for the existence test, then is gone
    std::atomic<int> writes = 0;        // successful writeAll calls
    mutable int reads = 0;              // readAt and readAll calls
    // Runs first in each writeAll, on the writing thread, the file system free meanwhile.
    std::function<void(const QString& path)> beforeWrite;

    bool canOpen(const QString& path) const override;
    std::optional<qint64> length(const QString& path) const override;
    std::optional<QByteArray> readAt(const QString& path, qint64 offset,
                                     qint64 count) const override;
    std::optional<QByteArray> readAll(const QString& path) const override;
    bool writeAll(const QString& path, const QByteArray& bytes) override;
    bool createIfMissing(const QString& path) override;
    bool remove(const QString& path) override;
    bool copy(const QString& source, const QString& target) override;
    bool sameFile(const QString& a, const QString& b) const override;
    QString resolved(const QString& path) const override;
    bool isDirectory(const QString& path) const override;
    bool isWritableDirectory(const QString& path) const override;
    bool makeDirectories(const QString& path) override;
    QStringList drives() const override;
    std::optional<QStringList> directories(const QString& dir) const override;
    std::optional<QStringList> files(const QString& dir) const override;
    QString programDirectory() const override { return programDir; }

private:
    struct Node {
        QString path; // as first spelled
        bool dir = false;
        QByteArray data;
    };
    static QString key(const QString& path);
    static QString parentKey(const QString& k);
    bool writable(const QString& fileKey) const;
    const Node* node(const QString& path) const;
    mutable std::recursive_mutex m_lock;
    QMap<QString, Node> m_nodes;
    QStringList m_drives;
};
