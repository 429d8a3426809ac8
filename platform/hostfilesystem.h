#pragma once

#include "filesystem.h"

// The real file system of the machine, with the host's path style. Names are bytes (see
// hostnames.h); only regular files are opened, and nothing waits on a FIFO or a device.
class HostFileSystem : public FileSystem {
public:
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
    // One read of the directory; names are filtered before they are sorted.
    std::optional<Listing> list(const QString& dir, const QString& pattern) const override;
    QString programDirectory() const override;
    QString shownText(const QString& text) const override;
    QString storedPath(const QString& path) const override;
};
