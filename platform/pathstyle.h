#pragma once

#include <QString>
#include <QStringList>

// How paths are spelled: Windows ("C:\Music", roots of three characters) or POSIX
// ("/home/a", the root "/"). Core code is written once against this.
class PathStyle {
public:
    enum class Kind { Windows, Posix };

    static PathStyle windows() { return PathStyle(Kind::Windows); }
    static PathStyle posix() { return PathStyle(Kind::Posix); }
    static PathStyle host();

    Kind kind() const { return m_kind; }
    bool isWindows() const { return m_kind == Kind::Windows; }
    QChar separator() const { return isWindows() ? QChar('\\') : QChar('/'); }

    // A directory as the program keeps it: no trailing separator except at a root.
    bool isRoot(const QString& dir) const;

    // dir + separator + name, leaving out the separator after a root (which ends in one).
    QString join(const QString& dir, const QString& name) const;

    // The directory with one separator at its end (a root already has one).
    QString withTrailingSeparator(const QString& dir) const;

    // Everything after the last separator.
    QString baseName(const QString& path) const;

    // The drive a path lies on. Windows: its first three characters (C:\). POSIX: the
    // volume root among volumes that is the longest prefix of the path, else "/".
    QString driveOf(const QString& path, const QStringList& volumes = {}) const;

    // The parent directory of dir, or dir itself at a root or without a separator.
    QString parentOf(const QString& dir) const;

private:
    explicit PathStyle(Kind k) : m_kind(k) {}
    Kind m_kind;
};
