#include "hostfilesystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class HostFs : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    HostFileSystem fs;
    QString path(const QString& name) const { return tmp.filePath(name); }
    void put(const QString& name, const QByteArray& data) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
};

TEST_F(HostFs, ReadsLengthsAndRanges) {
    put("a.bin", "0123456789");
    EXPECT_TRUE(fs.canOpen(path("a.bin")));
    EXPECT_EQ(fs.length(path("a.bin")), 10);
    EXPECT_EQ(fs.readAt(path("a.bin"), 7, 100), QByteArray("789"));
    EXPECT_EQ(fs.readAll(path("a.bin")), QByteArray("0123456789"));
    EXPECT_FALSE(fs.canOpen(path("missing")));
    EXPECT_FALSE(fs.canOpen(tmp.path())); // a directory is not a file
    EXPECT_FALSE(fs.canOpen(""));
    EXPECT_FALSE(fs.readAll(tmp.path()).has_value());
}

TEST_F(HostFs, WriteReplacesWholeAndLeavesNoTemporaryFile) {
    put("init.ini", "old");
    ASSERT_TRUE(fs.writeAll(path("init.ini"), "new contents"));
    EXPECT_EQ(fs.readAll(path("init.ini")), QByteArray("new contents"));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"init.ini"});
}

// Read-only and full file systems for real, where this process may mount them (root in a
// sandbox usually may); elsewhere the test says so and skips.
class Mounted {
public:
    explicit Mounted(const QString& dir) : m_dir(QFile::encodeName(dir)) {}
    ~Mounted() {
        if (m_mounted)
            umount2(m_dir.constData(), MNT_DETACH);
    }
    bool readOnlyBind() {
        if (mount(m_dir.constData(), m_dir.constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        m_mounted = true;
        return mount(nullptr, m_dir.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                     nullptr) == 0;
    }
    bool tinyTmpfs() {
        m_mounted = mount("velkin-test", m_dir.constData(), "tmpfs", 0, "size=64k") == 0;
        return m_mounted;
    }

private:
    QByteArray m_dir;
    bool m_mounted = false;
};

TEST_F(HostFs, FailedWriteLeavesTheOldFile) {
    put("init.ini", "old");
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(QFile::encodeName(tmp.path()).constData(), 0555), 0);
        EXPECT_FALSE(fs.writeAll(path("init.ini"), "new"));
        chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    } else {
        Mounted ro(tmp.path());
        if (!ro.readOnlyBind())
            GTEST_SKIP() << "cannot make a read-only directory here";
        EXPECT_FALSE(fs.writeAll(path("init.ini"), "new"));
        EXPECT_FALSE(fs.copy(path("init.ini"), path("copy.ini")));
    }
    EXPECT_EQ(fs.readAll(path("init.ini")), QByteArray("old"));
}

TEST_F(HostFs, FullDiskLeavesTheOldFile) {
    QDir(tmp.path()).mkdir("small");
    Mounted small(path("small"));
    if (!small.tinyTmpfs())
        GTEST_SKIP() << "cannot mount a small file system here";
    ASSERT_TRUE(fs.writeAll(path("small/init.ini"), QByteArray(1000, 'o')));
    EXPECT_FALSE(fs.writeAll(path("small/init.ini"), QByteArray(200 * 1024, 'n')));
    EXPECT_EQ(fs.readAll(path("small/init.ini")), QByteArray(1000, 'o'));
    EXPECT_EQ(QDir(path("small")).entryList(QDir::Files), QStringList{"init.ini"});
    put("big.mid", QByteArray(200 * 1024, 'b'));
    ASSERT_TRUE(fs.writeAll(path("small/big.mid"), "kept"));
    EXPECT_FALSE(fs.copy(path("big.mid"), path("small/big.mid")));
    EXPECT_EQ(fs.readAll(path("small/big.mid")), QByteArray("kept"));
}

TEST_F(HostFs, CopyReplacesTargetButNeverTheSourceItself) {
    put("a.mid", "song");
    put("b.mid", "other");
    QDir(tmp.path()).mkdir("sub");
    EXPECT_TRUE(fs.copy(path("a.mid"), path("sub/a.mid")));
    EXPECT_EQ(fs.readAll(path("sub/a.mid")), QByteArray("song"));
    EXPECT_TRUE(fs.copy(path("b.mid"), path("sub/a.mid")));
    EXPECT_EQ(fs.readAll(path("sub/a.mid")), QByteArray("other"));

    ASSERT_TRUE(QFile::link(path("a.mid"), path("link.mid")));
    EXPECT_FALSE(fs.copy(path("a.mid"), path("link.mid")));
    EXPECT_FALSE(fs.copy(path("a.mid"), path("sub/../a.mid")));
    EXPECT_EQ(fs.readAll(path("a.mid")), QByteArray("song"));
    EXPECT_TRUE(fs.sameFile(path("a.mid"), path("./link.mid")));
}

TEST_F(HostFs, CopyIntoMissingDirectoryFails) {
    put("a.mid", "song");
    EXPECT_FALSE(fs.copy(path("a.mid"), path("nowhere/a.mid")));
    EXPECT_FALSE(fs.copy(path("missing.mid"), path("x.mid")));
}

TEST_F(HostFs, ListsSortedFilesAndDirectories) {
    put("b.txt", "");
    put("A.mid", "");
    QDir(tmp.path()).mkdir("zdir");
    QDir(tmp.path()).mkdir("Adir");
    EXPECT_EQ(fs.files(tmp.path()), (QStringList{"A.mid", "b.txt"}));
    EXPECT_EQ(fs.directories(tmp.path()), (QStringList{"Adir", "zdir"}));
    EXPECT_FALSE(fs.files(path("missing")).has_value());
}

TEST_F(HostFs, CreatesMissingFileOnlyOnce) {
    EXPECT_TRUE(fs.createIfMissing(path("temp.tmp")));
    EXPECT_EQ(fs.length(path("temp.tmp")), 0);
    put("temp.tmp", "kept");
    EXPECT_TRUE(fs.createIfMissing(path("temp.tmp")));
    EXPECT_EQ(fs.readAll(path("temp.tmp")), QByteArray("kept"));
}

TEST_F(HostFs, DrivesBeginWithTheRootAndLeavePseudoFileSystemsOut) {
    QStringList d = fs.drives();
    ASSERT_FALSE(d.isEmpty());
    EXPECT_EQ(d.first(), "/");
    EXPECT_FALSE(d.contains("/proc"));
    EXPECT_FALSE(d.contains("/sys"));
}

} // namespace
