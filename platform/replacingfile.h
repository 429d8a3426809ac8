#pragma once

#include <QByteArray>

#include <optional>
#include <sys/types.h>

// Replaces one file so that a crash at any moment, kill -9 included, leaves either the old
// file or the new one, whole, and nothing else in sight. The bytes go to an unnamed file in the
// target's directory (O_TMPFILE), which the kernel drops when the process dies; once flushed
// it gets a name of its own pattern (".NAME.saving-PID-XXXXXX") and is renamed over the target.
// Only between those two calls does the name exist, and where the file system has no unnamed
// files the name is used from the start: each replace into a directory first removes such
// names whose writing process is gone. An existing target the user may not write is never
// replaced: open and commit fail with EACCES.
class ReplacingFile {
public:
    // target: the path as the system spells it (bytes); a link there is itself replaced.
    // Named: a name from the start, as on file systems without unnamed files.
    enum class Temporary { UnnamedWherePossible, Named };
    explicit ReplacingFile(QByteArray target,
                           Temporary temporary = Temporary::UnnamedWherePossible);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // mode: the new file's permission bits; without it an existing target's are kept, and a
    // new file gets the usual 0666 less the umask.
    bool open(std::optional<mode_t> mode = std::nullopt);
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Flushes, names and renames over the target. False (and the target untouched) on failure.
    bool commit();
    void cancel();

    // Removes the names of this pattern in dir whose writing process no longer runs.
    static void clearStale(const QByteArray& dir);

private:
    bool nameTemporary();
    QByteArray m_target;
    QByteArray m_dir;
    QByteArray m_temporary; // empty while the file has no name
    int m_fd = -1;
    Temporary m_kind;
};
