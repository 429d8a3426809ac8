#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

/// The file system as both programs use it. Paths are spelled in the style the
/// implementation was made for (see PathStyle). Every call is complete in itself:
/// nothing stays open between calls.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    /// Existence test by opening: true when the path names a regular file that opens for
    /// reading. Directories, FIFOs, devices, sockets, missing and unreadable files give
    /// false, and nothing waits on them.
    virtual bool canOpen(const QString& path) const = 0;

    /// Length in bytes of the file, or nothing when it cannot be read.
    virtual std::optional<qint64> length(const QString& path) const = 0;

    /// Up to count bytes from offset (fewer at the end of the file), or nothing on failure.
    virtual std::optional<QByteArray> readAt(const QString& path, qint64 offset,
                                             qint64 count) const = 0;

    /// The whole file, or nothing when it cannot be read.
    virtual std::optional<QByteArray> readAll(const QString& path) const = 0;

    /// Replaces the file with bytes: written beside it and renamed over it, so a failure
    /// at any point leaves the old file as it was. False when nothing was replaced.
    /// May run on a thread of its own beside the other calls (velkin's running save).
    virtual bool writeAll(const QString& path, const QByteArray& bytes) = 0;

    /// Creates an empty file when none exists; true when a file exists afterwards.
    virtual bool createIfMissing(const QString& path) = 0;

    /// Deletes one file (never a directory, no wildcards).
    virtual bool remove(const QString& path) = 0;

    /// Copies one file over target, replacing it. Same-file copies write nothing and
    /// return false; a failed copy leaves an existing target intact.
    virtual bool copy(const QString& source, const QString& target) = 0;

    /// True when both paths name the same file (links, letter case, "." and "..").
    virtual bool sameFile(const QString& a, const QString& b) const = 0;

    /// The path with links and "." / ".." resolved, or the path as given when it
    /// cannot be resolved.
    virtual QString resolved(const QString& path) const = 0;

    virtual bool isDirectory(const QString& path) const = 0;
    virtual bool isWritableDirectory(const QString& path) const = 0;
    virtual bool makeDirectories(const QString& path) = 0;

    /// The drive roots, in display order.
    virtual QStringList drives() const = 0;

    /// Names of the subdirectories and of the files of dir, sorted, or nothing when dir
    /// cannot be listed.
    virtual std::optional<QStringList> directories(const QString& dir) const = 0;
    virtual std::optional<QStringList> files(const QString& dir) const = 0;

    struct Listing {
        QStringList directories;
        QStringList files;
    };
    /// Both lists of dir at once, the files only those that match pattern (";"-separated
    /// wildcards, letter case ignored, see NamePattern), each sorted; nothing when dir
    /// cannot be listed. The default asks directories() and files().
    virtual std::optional<Listing> list(const QString& dir, const QString& pattern) const;

    /// The directory the running program lies in.
    virtual QString programDirectory() const = 0;

    /// The text a person reads, or another program is told, for a path or a name of this file
    /// system (a caption, a list entry, a title, a question, a tooltip). Where a name's text
    /// carries what keeps it apart from a twin of the same text, that is left out, so the path
    /// itself is what names the file and this is only ever shown. The default is the text.
    virtual QString shownText(const QString& text) const { return text; }

    /// A path as a person typed it (a bookmark edited by hand) or a settings file of an
    /// earlier version holds it, for what it names now. Where names are bytes, such a path
    /// holds a code page 932 name as its bare characters, as it is shown: a part that names
    /// nothing as written is taken in that spelling where that one exists. The default is the
    /// path as written.
    virtual QString storedPath(const QString& path) const { return path; }
};
