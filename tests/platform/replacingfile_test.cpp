#include "hostfilesystem.h"
#include "replacingfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// What reached the disk and in which order: every fsync and rename of this program, by the
// inode it was about, while a test listens. Calls go on to the C library's own.
struct DiskCall {
    enum Kind { Sync, Rename } kind;
    ino_t inode;    // the file synced, or the file renamed
    std::string to; // a rename's new name
};
std::vector<DiskCall>* g_diskCalls = nullptr;

extern "C" int fsync(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    struct stat st {};
    if (g_diskCalls && ::fstat(fd, &st) == 0)
        g_diskCalls->push_back({DiskCall::Sync, st.st_ino, {}});
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
    static const auto real =
        reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    struct stat st {};
    if (g_diskCalls && ::lstat(from, &st) == 0)
        g_diskCalls->push_back({DiskCall::Rename, st.st_ino, to});
    return real(from, to);
}

namespace {

class Replacing : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    HostFileSystem fs;
    QString path(const QString& name) const { return tmp.filePath(name); }
    QByteArray native(const QString& name) const { return QFile::encodeName(path(name)); }
    void put(const QString& name, const QByteArray& data) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Hidden names too: the temporary names begin with a dot.
    QStringList everything() const {
        return QDir(tmp.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Drops the file type and keeps the permission, set-id and sticky bits. A failed stat gives 0,
    // because st starts zeroed.
    static mode_t modeOf(const QByteArray& p) {
        struct stat st {};
        ::stat(p.constData(), &st);
        return st.st_mode & 07777;
    }
};

// Gives the number of a process that has ended and been reaped, so it names no running process
// unless the system hands it out again.
pid_t deadPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A writer killed at each stage leaves the old file whole. An unnamed temporary leaves
// nothing; a named one (file systems without unnamed files) is cleared by the next write.
TEST_F(Replacing, KilledWriterLeavesTheOldFileAndNoName) {
    // The order matters: the child compares stages with >=, so AllWritten also does the first
    // half.
    enum Stage { Opened, HalfWritten, AllWritten };
    using Kind = ReplacingFile::Temporary;
    for (Kind kind : {Kind::UnnamedWherePossible, Kind::Named}) {
        for (Stage stage : {Opened, HalfWritten, AllWritten}) {
            SCOPED_TRACE(testing::Message()
                         << "named " << (kind == Kind::Named) << " stage " << int(stage));
            // Set afresh in each round, since a round with a named temporary ends with "next" in
            // the file.
            put("init.ini", "old contents");
            const QByteArray target = native("init.ini");
            const pid_t child = ::fork();
            if (child == 0) {
                // SIGKILL cannot be caught, so neither f's destructor nor the fixture's cleanup
                // runs in the child. What remains on disk is what a real crash would leave.
                ReplacingFile f(target, kind);
                if (!f.open())
                    ::_exit(1);
                const QByteArray big(8 << 20, 'n');
                if (stage >= HalfWritten)
                    f.write(big.constData(), big.size() / 2);
                if (stage == AllWritten)
                    f.write(big.constData() + big.size() / 2, big.size() / 2);
                ::raise(SIGKILL);
                ::_exit(2);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            EXPECT_EQ(fs.readAll(path("init.ini")), QByteArray("old contents"));
            if (kind == Kind::Named) {
                // Two names: init.ini and the dead child's temporary. The child is already reaped,
                // so the next write can tell that its owner is gone.
                ASSERT_EQ(everything().size(), 2) << everything().join(' ').toStdString();
                ReplacingFile next(target, kind);
                ASSERT_TRUE(next.open() && next.write("next") && next.commit());
                EXPECT_EQ(fs.readAll(path("init.ini")), QByteArray("next"));
            }
            EXPECT_EQ(everything(), QStringList{"init.ini"});
        }
    }
}

TEST_F(Replacing, StaleNamesOfGoneWritersAreClearedOthersKept) {
    put("init.ini", "old");
    // A temporary is named after its target, with a leading dot, the writer's process number and
    // six more characters.
    const QString dead = QString(".init.ini.saving-%1-abcDE1").arg(deadPid());
    const QString alive = QString(".init.ini.saving-%1-abcDE2").arg(::getppid());
    // Each of these misses the pattern somewhere: no process number, no ".saving-" part, no
    // leading dot, or another target with a seven-character ending. The last one carries a dead
    // number and must still stay.
    const QStringList unrelated = {".init.ini.saving-x-abcDE3", ".hidden", "init.ini.saving-1-a",
                                   QString(".a.saving-%1-toolong").arg(deadPid())};
    for (const QString& n : QStringList{dead, alive} + unrelated)
        put(n, "partial");
    ASSERT_TRUE(fs.writeAll(path("init.ini"), "new"));
    EXPECT_EQ(fs.readAll(path("init.ini")), QByteArray("new"));
    QStringList expected = QStringList{alive, "init.ini"} + unrelated;
    expected.sort();
    EXPECT_EQ(everything(), expected);
}

TEST_F(Replacing, KeepsPermissionsAndFollowsLinks) {
    put("init.ini", "old");
    // With the common umask of 022 a new file would get 0644, so 0640 shows that the mode was
    // carried over.
    ASSERT_EQ(::chmod(native("init.ini").constData(), 0640), 0);
    ASSERT_TRUE(fs.writeAll(path("init.ini"), "new"));
    EXPECT_EQ(modeOf(native("init.ini")), mode_t(0640));

    QDir(tmp.path()).mkdir("real");
    put("real/temp.tmp", "old text");
    // The link text is relative to the link's own directory. Renaming over the link itself would
    // turn it into a plain file and leave the old text in real/temp.tmp.
    ASSERT_TRUE(QFile::link("real/temp.tmp", path("temp.tmp")));
    ASSERT_TRUE(fs.writeAll(path("temp.tmp"), "new text"));
    EXPECT_TRUE(QFileInfo(path("temp.tmp")).isSymLink());
    EXPECT_EQ(fs.readAll(path("real/temp.tmp")), QByteArray("new text"));

    put("tool.sh", "#!/bin/sh\n");
    ASSERT_EQ(::chmod(native("tool.sh").constData(), 0751), 0);
    QDir(tmp.path()).mkdir("bookmark");
    ASSERT_TRUE(fs.copy(path("tool.sh"), path("bookmark/tool.sh")));
    EXPECT_EQ(modeOf(native("bookmark/tool.sh")), mode_t(0751));
    EXPECT_EQ(QDir(path("bookmark")).entryList(QDir::Files | QDir::Hidden), QStringList{"tool.sh"});
}

// A file the user may not write stays byte for byte, even where the directory would let the
// rename through; root keeps only a file that no one may write. Checked as this user and, when
// that is root, as an ordinary user (nobody) in a directory of that user's own.
TEST_F(Replacing, KeepsFilesTheUserMayNotWrite) {
    struct Case {
        mode_t mode;
        bool ownedByWriter;
        bool asRoot;
        bool replaced;
    };
    const Case cases[] = {
        {0644, true, false, true},   {0444, true, false, false}, {0400, true, false, false},
        {0644, false, false, false}, {0666, false, false, true}, {0444, true, true, false},
        {0200, true, true, true},    {0644, false, true, true},
    };
    const bool root = ::geteuid() == 0;
    const uid_t nobody = 65534;
    for (const Case& c : cases) {
        if (c.asRoot != root && (c.asRoot || !root))
            continue; // needs a user this run cannot be
        SCOPED_TRACE(testing::Message() << std::oct << "mode " << c.mode << " own "
                                        << c.ownedByWriter << " root " << c.asRoot);
        put("init.ini", "old");
        const QByteArray target = native("init.ini");
        ASSERT_EQ(::chmod(target.constData(), c.mode), 0);
        const bool dropToNobody = root && !c.asRoot;
        if (dropToNobody) {
            ASSERT_EQ(::chown(QFile::encodeName(tmp.path()).constData(), nobody, 65534), 0);
            ASSERT_EQ(::chown(target.constData(), c.ownedByWriter ? nobody : 0, 0), 0);
        } else if (!c.ownedByWriter && !root) {
            continue; // no other owner to give the file to
        }
        const pid_t child = ::fork();
        if (child == 0) {
            if (dropToNobody && (::setgid(65534) != 0 || ::setuid(nobody) != 0))
                ::_exit(3);
            ReplacingFile f(target);
            const bool opened = f.open();
            const bool written = opened && f.write("new") && f.commit();
            ::_exit(written ? 0 : (opened ? 2 : (errno == EACCES ? 1 : 4)));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.replaced ? 0 : 1);
        EXPECT_EQ(fs.readAll(path("init.ini")), QByteArray(c.replaced ? "new" : "old"));
        EXPECT_EQ(modeOf(target), c.mode);
        EXPECT_EQ(everything(), QStringList{"init.ini"});
        ::chmod(target.constData(), 0644);
        if (root) {
            EXPECT_EQ(::chown(QFile::encodeName(tmp.path()).constData(), 0, 0), 0);
        }
    }
}

// A power cut just after a save finds the new bytes under the name: the file is on the disk
// before it is renamed over the target, and the rename is on the disk before commit returns.
TEST_F(Replacing, TheBytesAndThenTheRenameReachTheDiskBeforeCommitReturns) {
    using Kind = ReplacingFile::Temporary;
    struct stat dir {};
    ASSERT_EQ(::stat(QFile::encodeName(tmp.path()).constData(), &dir), 0);
    for (Kind kind : {Kind::UnnamedWherePossible, Kind::Named}) {
        for (bool existing : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "named " << (kind == Kind::Named) << " existing " << existing);
            QFile::remove(path("init.ini"));
            if (existing)
                put("init.ini", "old");
            const QByteArray target = native("init.ini");
            std::vector<DiskCall> calls;
            g_diskCalls = &calls;
            ReplacingFile f(target, kind);
            const bool saved = f.open() && f.write("new") && f.commit();
            g_diskCalls = nullptr;
            ASSERT_TRUE(saved);
            struct stat now {};
            ASSERT_EQ(::stat(target.constData(), &now), 0);
            const auto renamed = std::find_if(calls.begin(), calls.end(), [&](const DiskCall& c) {
                return c.kind == DiskCall::Rename && c.to == target.toStdString();
            });
            ASSERT_NE(renamed, calls.end());
            EXPECT_EQ(renamed->inode, now.st_ino);
            EXPECT_TRUE(std::any_of(calls.begin(), renamed, [&](const DiskCall& c) {
                return c.kind == DiskCall::Sync && c.inode == now.st_ino;
            })) << "the new file was not synced before its rename";
            EXPECT_TRUE(std::any_of(renamed, calls.end(), [&](const DiskCall& c) {
                return c.kind == DiskCall::Sync && c.inode == dir.st_ino;
            })) << "the directory was not synced after the rename";
            EXPECT_EQ(fs.readAll(path("init.ini")), QByteArray("new"));
        }
    }
}

// A file made read-only while the new one was being written is kept: the check is made again
// at the rename. (Root keeps only a file no one may write, so 0444 serves both.)
TEST_F(Replacing, AFileMadeReadOnlyDuringTheWriteIsKept) {
    using Kind = ReplacingFile::Temporary;
    for (Kind kind : {Kind::UnnamedWherePossible, Kind::Named}) {
        SCOPED_TRACE(testing::Message() << "named " << (kind == Kind::Named));
        put("init.ini", "old");
        const QByteArray target = native("init.ini");
        ASSERT_EQ(::chmod(target.constData(), 0644), 0);
        ReplacingFile f(target, kind);
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write("new"));
        ASSERT_EQ(::chmod(target.constData(), 0444), 0);
        errno = 0;
        EXPECT_FALSE(f.commit());
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(fs.readAll(path("init.ini")), QByteArray("old"));
        EXPECT_EQ(modeOf(target), mode_t(0444));
        EXPECT_EQ(everything(), QStringList{"init.ini"});
        ::chmod(target.constData(), 0644);
    }
}

TEST_F(Replacing, CancelledOrAbandonedWritesLeaveNothing) {
    put("init.ini", "old");
    {
        ReplacingFile f(native("init.ini"));
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write("half"));
        f.cancel();
        EXPECT_FALSE(f.commit());
    }
    {
        // Here f goes out of scope without commit or cancel, so its destructor has to drop the
        // temporary.
        ReplacingFile f(native("init.ini"));
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write("abandoned"));
    }
    EXPECT_EQ(fs.readAll(path("init.ini")), QByteArray("old"));
    EXPECT_EQ(everything(), QStringList{"init.ini"});
    // A missing directory is reported by open already and is not created.
    ReplacingFile missingDir(native("nowhere/init.ini"));
    EXPECT_FALSE(missingDir.open());
}

} // namespace
