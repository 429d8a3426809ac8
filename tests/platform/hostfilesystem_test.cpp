#include "hostfilesystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

TEST_F(HostFs, FailedWriteLeavesTheOldFile) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only directories";
    put("init.ini", "old");
    ASSERT_EQ(chmod(QFile::encodeName(tmp.path()).constData(), 0555), 0);
    EXPECT_FALSE(fs.writeAll(path("init.ini"), "new"));
    chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    EXPECT_EQ(fs.readAll(path("init.ini")), QByteArray("old"));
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
