#include "cp932.h"
#include "hostfilesystem.h"
#include "hostnames.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <ftw.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// Folders made for settings are the user's alone, whatever the umask lets through; one that
// was there keeps its mode.
TEST_F(HostFs, MadeFoldersArePrivate) {
    const mode_t old = ::umask(022);
    ASSERT_TRUE(fs.makeDirectories(path("config/velkin")));
    ::umask(old);
    for (const char* made : {"config", "config/velkin"}) {
        struct stat st;
        ASSERT_EQ(::stat(path(made).toLocal8Bit().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    ASSERT_EQ(::chmod(path("config").toLocal8Bit().constData(), 0755), 0);
    EXPECT_TRUE(fs.makeDirectories(path("config/other")));
    struct stat st;
    ASSERT_EQ(::stat(path("config").toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(HostFs, DrivesBeginWithTheRootAndLeavePseudoFileSystemsOut) {
    QStringList d = fs.drives();
    ASSERT_FALSE(d.isEmpty());
    EXPECT_EQ(d.first(), "/");
    EXPECT_FALSE(d.contains("/proc"));
    EXPECT_FALSE(d.contains("/sys"));
}

// Names as the system has them: bytes, made with the system's own calls.
class HostNames : public HostFs {
protected:
    // Qt cannot name these entries to remove them: the system's own walk does.
    void TearDown() override {
        ::nftw(
            dirBytes().constData(),
            [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    QByteArray dirBytes() const { return QFile::encodeName(tmp.path()); }
    void putBytes(const QByteArray& name, const QByteArray& data) {
        const QByteArray p = dirBytes() + '/' + name;
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << p.constData();
        ASSERT_EQ(::write(fd, data.constData(), data.size()), data.size());
        ::close(fd);
    }
    bool existsBytes(const QByteArray& name) const {
        struct stat st;
        return ::lstat((dirBytes() + '/' + name).constData(), &st) == 0;
    }
};

const QByteArray kShiftJis("\x82\xa0\x82\xa2.mp3"); // あい.mp3

// The text of a name read as code page 932: its characters behind the invisible mark.
QString codePageName(const char* utf8) {
    return QChar(hostnames::kCodePageMark) + QString::fromUtf8(utf8);
}
const QByteArray kStray("\xff\xfe.mid");
const QByteArray kNecSelected("\xed\x40.mid"); // a character whose first code is FA 5C

TEST_F(HostNames, NamesThatAreNotUtf8AreListedReadCopiedAndDeletedExactly) {
    putBytes(kShiftJis, "shift-jis");
    putBytes(kStray, "stray");
    putBytes(kNecSelected, "nec");
    putBytes(QString::fromUtf8("い.mid").toUtf8(), "utf8");
    putBytes("\xEF\xBB\xBF"
             "bom.mid",
             "mark"); // UTF-8 that begins with a byte-order mark
    auto listing = fs.list(tmp.path(), "*.mid;*.mp3");
    ASSERT_TRUE(listing.has_value());
    ASSERT_EQ(listing->files.size(), 5);
    EXPECT_TRUE(listing->files.contains(codePageName("あい.mp3")));
    EXPECT_TRUE(listing->files.contains(QString::fromUtf8("い.mid")));

    // Each listed name reads its own file, and deleting one deletes that one alone.
    QMap<QString, QByteArray> seen;
    for (const QString& name : listing->files) {
        EXPECT_TRUE(fs.canOpen(path(name))) << name.toStdString();
        seen[name] = fs.readAll(path(name)).value_or("<none>");
    }
    EXPECT_EQ(seen[codePageName("あい.mp3")], "shift-jis");
    EXPECT_EQ(QSet<QByteArray>(seen.begin(), seen.end()),
              (QSet<QByteArray>{"shift-jis", "stray", "nec", "utf8", "mark"}));
    const QString stray = seen.key("stray");
    EXPECT_EQ(fs.length(path(stray)), 5);
    EXPECT_EQ(fs.readAt(path(stray), 1, 2), QByteArray("tr"));

    QDir(tmp.path()).mkdir("sub");
    ASSERT_TRUE(fs.copy(path(stray), path("sub/" + stray)));
    EXPECT_TRUE(existsBytes("sub/" + kStray)); // the copy keeps the name's bytes
    EXPECT_FALSE(fs.copy(path(stray), path("sub/../" + stray)));

    ASSERT_TRUE(fs.remove(path(codePageName("あい.mp3"))));
    EXPECT_FALSE(existsBytes(kShiftJis));
    EXPECT_TRUE(existsBytes(kStray));
    EXPECT_TRUE(existsBytes(kNecSelected));
    EXPECT_TRUE(existsBytes(QString::fromUtf8("い.mid").toUtf8()));
}

TEST_F(HostNames, DirectoriesThatAreNotUtf8AreEnteredAndWritten) {
    ASSERT_EQ(::mkdir((dirBytes() + "/\x89\xb9\x8a\x79").constData(), 0755), 0); // 音楽
    auto listing = fs.list(tmp.path(), "*");
    ASSERT_TRUE(listing.has_value());
    ASSERT_EQ(listing->directories, QStringList{codePageName("音楽")});
    const QString dir = path(codePageName("音楽"));
    EXPECT_TRUE(fs.isDirectory(dir));
    ASSERT_TRUE(fs.writeAll(dir + "/temp.tmp", "text"));
    EXPECT_TRUE(existsBytes("\x89\xb9\x8a\x79/temp.tmp"));
    EXPECT_EQ(fs.resolved(dir + "/./temp.tmp"),
              QFileInfo(tmp.path()).canonicalFilePath() + '/' + codePageName("音楽") + "/temp.tmp");
}

// Twins: names in UTF-8 and in code page 932 that read as the same characters (表, ｱﾝ, a
// directory ｱ) are each listed, shown alike, UTF-8 first, and each names its own entry.
TEST_F(HostNames, TwinsAreEachListedAndNameTheirOwnEntries) {
    const struct {
        const char* utf8;
        const char* codePage;
        bool dir;
    } twins[] = {{"表.mid", "\x95\x5c.mid", false},
                 {"ｱﾝ.txt", "\xb1\xdd.txt", false},
                 {"ｱ.mid", "\xb1.mid", false},
                 {"あい.mp3", "\x82\xa0\x82\xa2.mp3", false},
                 {"ｱ", "\xb1", true},
                 {"表", "\x95\x5c", true}};
    for (const auto& t : twins) {
        for (const QByteArray& name : {QByteArray(t.utf8), QByteArray(t.codePage)}) {
            if (t.dir)
                ASSERT_EQ(::mkdir((dirBytes() + '/' + name).constData(), 0755), 0);
            else
                putBytes(name, name.toHex());
        }
    }
    auto listing = fs.list(tmp.path(), "*");
    ASSERT_TRUE(listing.has_value());
    QStringList files, dirs;
    for (const auto& t : twins)
        (t.dir ? dirs : files) << QString::fromUtf8(t.utf8) << codePageName(t.utf8);
    EXPECT_EQ(QSet<QString>(listing->files.begin(), listing->files.end()),
              QSet<QString>(files.begin(), files.end()));
    EXPECT_EQ(QSet<QString>(listing->directories.begin(), listing->directories.end()),
              QSet<QString>(dirs.begin(), dirs.end()));
    for (const auto& t : twins) {
        const QStringList& shown = t.dir ? listing->directories : listing->files;
        EXPECT_EQ(shown.indexOf(QString::fromUtf8(t.utf8)) + 1,
                  shown.indexOf(codePageName(t.utf8)))
            << t.utf8; // side by side
    }
    for (const auto& t : twins) {
        const QString utf8 = path(QString::fromUtf8(t.utf8));
        const QString codePage = path(codePageName(t.utf8));
        EXPECT_EQ(hostnames::toBytes(utf8), dirBytes() + '/' + t.utf8);
        EXPECT_EQ(hostnames::toBytes(codePage), dirBytes() + '/' + t.codePage);
        if (t.dir) {
            EXPECT_TRUE(fs.isDirectory(utf8));
            EXPECT_TRUE(fs.isDirectory(codePage));
            continue;
        }
        EXPECT_EQ(fs.readAll(utf8), QByteArray(t.utf8).toHex());
        EXPECT_EQ(fs.readAll(codePage), QByteArray(t.codePage).toHex());
    }
    // Deleting one twin leaves the other.
    ASSERT_TRUE(fs.remove(path(codePageName("ｱﾝ.txt"))));
    EXPECT_FALSE(existsBytes("\xb1\xdd.txt"));
    EXPECT_TRUE(existsBytes("ｱﾝ.txt"));
    ASSERT_TRUE(fs.remove(path(QString::fromUtf8("表.mid"))));
    EXPECT_FALSE(existsBytes("表.mid"));
    EXPECT_TRUE(existsBytes("\x95\x5c.mid"));
}

// Every name that is not UTF-8 is listed under a text that leads back to its own bytes.
TEST_F(HostNames, EveryNameComesBackExactly) {
    const QByteArray utf8Kanji = QString::fromUtf8("日本").toUtf8();
    const QByteArray odd[] = {
        kShiftJis,      kStray,  kNecSelected,       "\x82",         "\xed\xed\x40",
        "\x80\xa0\xfd", "a\x82", utf8Kanji + "\xff", "\x85\x40.mid", utf8Kanji + "\xb1"};
    for (const QByteArray& n : odd) {
        ASSERT_FALSE(cp932::isUtf8(n));
        putBytes(n, n.toHex());
    }
    auto listing = fs.list(tmp.path(), "*");
    ASSERT_TRUE(listing.has_value());
    EXPECT_EQ(listing->files.size(), qsizetype(std::size(odd)));
    QSet<QByteArray> reached;
    for (const QString& name : listing->files) {
        const QByteArray bytes = hostnames::toBytes(path(name));
        EXPECT_EQ(fs.readAll(path(name)), bytes.mid(dirBytes().size() + 1).toHex());
        reached.insert(bytes);
    }
    EXPECT_EQ(reached.size(), qsizetype(std::size(odd)));

    // Shift-JIS reads as its text; a UTF-8 name with a stray byte keeps its UTF-8 part.
    EXPECT_EQ(hostnames::fromBytes(kShiftJis), codePageName("あい.mp3"));
    EXPECT_EQ(hostnames::fromBytes(utf8Kanji + "\xff.mid"),
              QString::fromUtf8("日本") + QChar(0xF7FF) + ".mid");
    EXPECT_EQ(hostnames::fromBytes(utf8Kanji), QString::fromUtf8("日本"));
    EXPECT_EQ(hostnames::fromBytes("\xEF\xBB\xBF\x82"), QString(QChar(0xFEFF)) + QChar(0xF782));
    EXPECT_EQ(hostnames::pathFromBytes("/a/" + kShiftJis), "/a/" + codePageName("あい.mp3"));
    // UTF-8 that holds a reserved character, or the mark at its start, keeps those bytes.
    const QByteArray reserved = QString(QChar(0xF7A0)).toUtf8() + "x";
    const QByteArray marked = QString(QChar(hostnames::kCodePageMark)).toUtf8() + "\xe8\xa1\xa8";
    for (const QByteArray& n : {reserved, marked}) {
        ASSERT_TRUE(cp932::isUtf8(n));
        EXPECT_EQ(hostnames::toBytes(hostnames::fromBytes(n)), n);
        EXPECT_NE(hostnames::fromBytes(n), cp932::fromUtf8(n));
    }
    EXPECT_NE(hostnames::fromBytes(marked), hostnames::fromBytes("\x95\x5c"));
}

// What a person reads of a name or a path is its text alone: no part keeps the mark of a
// code page 932 name, and nothing else of a text changes (a U+2060 inside a UTF-8 name is
// that name's own).
TEST_F(HostNames, ShownTextIsTheTextAlone) {
    const QString mark{QChar(hostnames::kCodePageMark)};
    const QString joiner = QString::fromUtf8("a\u2060b");
    const struct {
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {kShiftJis, QString::fromUtf8("あい.mp3")},
        {"/m/\x89\xb9\x8a\x79/\x95\x5c.mid", QString::fromUtf8("/m/音楽/表.mid")},
        {"/m/\xe8\xa1\xa8/\x95\x5c/", QString::fromUtf8("/m/表/表/")},
        {"\x89\xb9\x8a\x79", QString::fromUtf8("音楽")},
        {"/plain/a.mid", "/plain/a.mid"},
        {joiner.toUtf8(), joiner},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().constData());
        const QString text = hostnames::pathFromBytes(c.bytes);
        EXPECT_EQ(fs.shownText(text), c.shown);
        EXPECT_EQ(hostnames::toBytes(text), c.bytes); // the path itself still names the bytes
    }
    // A UTF-8 name that begins as the mark does is not shown as its twin would be.
    const QByteArray marked = mark.toUtf8() + "\xe8\xa1\xa8";
    EXPECT_NE(fs.shownText(hostnames::fromBytes(marked)), QString::fromUtf8("表"));
    EXPECT_FALSE(fs.shownText(mark + "x/" + mark + "y").contains(mark));
}

// A name holding a character from the NEC or IBM rows (one of two codes for its character, or
// NEC's row 13) is still read as code page 932: the rest of it shows as Japanese, and the name
// leads back to its own file.
TEST_F(HostNames, NamesWithTheNecAndIbmRowsShowAsJapanese) {
    const struct {
        const char* what;
        QByteArray code; // the character from those rows
        const char* rest;
        const char* whole; // the whole text shown, where the character has this one code
    } cases[] = {
        {"NEC-selected IBM row (FA 5C first)", "\xed\x40", "あい.mid", nullptr},
        {"NEC-selected IBM row (FA 40 first)", "\xee\xef", "曲.mp3", nullptr},
        {"NEC row 13, a JIS character's twin (81 E0 first)", "\x87\x90", "音楽.wav", nullptr},
        {"NEC row 13, its one code", "\x87\x40", "練習.mid", "①練習.mid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString rest = QString::fromUtf8(c.rest);
        const QByteArray name = c.code + cp932::encode(rest);
        putBytes(name, name.toHex());
        auto listing = fs.list(tmp.path(), "*");
        ASSERT_TRUE(listing.has_value());
        ASSERT_EQ(listing->files.size(), 1);
        const QString text = listing->files.front();
        EXPECT_EQ(text, hostnames::fromBytes(name));
        EXPECT_TRUE(fs.shownText(text).endsWith(rest)) << fs.shownText(text).toStdString();
        if (c.whole) {
            EXPECT_EQ(fs.shownText(text), QString::fromUtf8(c.whole));
        }
        EXPECT_EQ(hostnames::toBytes(path(text)), dirBytes() + '/' + name);
        EXPECT_EQ(fs.readAll(path(text)), name.toHex());
        ASSERT_TRUE(fs.remove(path(text)));
    }
}

// Random bytes as a name and as a path: the text leads back to exactly those bytes, and no
// two names share a text.
TEST(HostNameText, RandomNamesLeadBackToTheirBytes) {
    std::mt19937 rng(1252);
    std::uniform_int_distribution<int> len(1, 16), byte(1, 255), kind(0, 3);
    QHash<QString, QByteArray> seen;
    for (int i = 0; i < 20000; ++i) {
        QByteArray n;
        for (int k = len(rng); k > 0; --k) {
            int b = byte(rng);
            if (kind(rng) == 0)
                b = 0x80 + b % 0x40; // continuation bytes, for UTF-8 that almost holds
            n.append(char(b));
        }
        const QString text = hostnames::pathFromBytes(n);
        ASSERT_EQ(hostnames::toBytes(text), n) << n.toHex().constData();
        const QByteArray first = seen.value(text, n);
        ASSERT_EQ(first, n) << "shares its text: " << first.toHex().constData();
        seen.insert(text, n);
    }
}

TEST_F(HostNames, DroppedUrlsAndPlayerUrlsNameTheBytes) {
    putBytes(kShiftJis, "x");
    const QUrl dropped =
        QUrl::fromEncoded("file://" + dirBytes().toPercentEncoding("/") + "/%82%A0%82%A2.mp3");
    const QString p = hostnames::pathFromUrl(dropped);
    EXPECT_EQ(p, path(codePageName("あい.mp3")));
    EXPECT_TRUE(fs.canOpen(p));
    EXPECT_EQ(hostnames::urlFromPath(p), dropped);
    EXPECT_EQ(hostnames::pathFromUrl(QUrl::fromLocalFile("/tmp/a b#c.mid")), "/tmp/a b#c.mid");
    EXPECT_EQ(hostnames::urlFromPath("/tmp/a b#c.mid"), QUrl::fromLocalFile("/tmp/a b#c.mid"));
}

// Only regular files are opened: a FIFO, a device, a link to a device and a socket give
// false at once, without waiting for a writer or reading without end.
TEST_F(HostFs, OnlyRegularFilesOpen) {
    const QByteArray fifo = QFile::encodeName(path("x.mid"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", path("z.txt")));
    const QByteArray sock = QFile::encodeName(path("s.mid"));
    const int sfd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, sock.constData(), sizeof addr.sun_path - 1);
    const bool haveSocket = ::bind(sfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    for (const QString& name : {QString("x.mid"), QString("z.txt"), QString("s.mid")}) {
        if (name == "s.mid" && !haveSocket)
            continue;
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(fs.canOpen(path(name)));
        EXPECT_FALSE(fs.length(path(name)).has_value());
        EXPECT_FALSE(fs.readAll(path(name)).has_value());
        EXPECT_FALSE(fs.readAt(path(name), 0, 200).has_value());
        EXPECT_FALSE(fs.createIfMissing(path(name)));
        EXPECT_FALSE(fs.copy(path(name), path("copy.bin")));
    }
    ::close(sfd);
    EXPECT_FALSE(fs.canOpen("/dev/null"));
    auto listing = fs.list(tmp.path(), "*");
    ASSERT_TRUE(listing.has_value());
    EXPECT_TRUE(listing->files.isEmpty()) << listing->files.join(' ').toStdString();
    put("real.mid", "m");
    ASSERT_TRUE(QFile::link(path("real.mid"), path("link.mid")));
    EXPECT_EQ(fs.list(tmp.path(), "*")->files, (QStringList{"link.mid", "real.mid"}));
    EXPECT_TRUE(fs.remove(path("link.mid"))); // the link, not what it names
    EXPECT_TRUE(fs.canOpen(path("real.mid")));
}

// A write through a link reaches the regular file it names; a link to anything else is
// replaced itself, and what it names is left alone.
TEST_F(HostFs, WritesThroughLinksOnlyToRegularFiles) {
    put("real.ini", "old");
    ASSERT_TRUE(QFile::link(path("real.ini"), path("init.ini")));
    ASSERT_TRUE(fs.writeAll(path("init.ini"), "new"));
    EXPECT_TRUE(QFileInfo(path("init.ini")).isSymLink());
    EXPECT_EQ(fs.readAll(path("real.ini")), QByteArray("new"));

    const QByteArray fifo = QFile::encodeName(path("pipe"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(path("pipe"), path("temp.tmp")));
    ASSERT_TRUE(fs.writeAll(path("temp.tmp"), "text"));
    EXPECT_FALSE(QFileInfo(path("temp.tmp")).isSymLink());
    EXPECT_EQ(fs.readAll(path("temp.tmp")), QByteArray("text"));
    struct stat st;
    ASSERT_EQ(::stat(fifo.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(HostFs, ListingFiltersFilesAndKeepsAllDirectories) {
    for (const char* n : {"b.MID", "a.mid", "c.txt", "d.wav", ".hidden.mid", "B.mid"})
        put(n, "");
    QDir(tmp.path()).mkdir("sub.txt");
    QDir(tmp.path()).mkdir("Other");
    auto l = fs.list(tmp.path(), "*.mid;*.txt");
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->files, (QStringList{"a.mid", "B.mid", "b.MID", "c.txt"}));
    EXPECT_EQ(l->directories, (QStringList{"Other", "sub.txt"}));
    EXPECT_EQ(fs.list(tmp.path(), "?.wav")->files, QStringList{"d.wav"});
    EXPECT_FALSE(fs.list(path("missing"), "*").has_value());
}

// The command line's path, made whole as Windows' shell hands it over: against the working
// directory as the shell shows it ($PWD, a link's name kept, where it names the directory
// we are in), "." and doubled separators dropped, ".." taken on the disk where it can be.
TEST_F(HostNames, TheCommandLineIsMadeWholeAgainstTheWorkingDirectory) {
    const QByteArray top = dirBytes();
    ASSERT_EQ(::mkdir((top + "/real").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((top + "/real/sub").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((top + "/other").constData(), 0755), 0);
    ASSERT_EQ(::symlink((top + "/real").constData(), (top + "/link").constData()), 0);
    ASSERT_EQ(::symlink((top + "/real/sub").constData(), (top + "/real/jump").constData()), 0);
    char before[PATH_MAX];
    ASSERT_TRUE(::getcwd(before, sizeof before));
    const QByteArray oldPwd = qgetenv("PWD");
    char real[PATH_MAX];
    ASSERT_TRUE(::realpath((top + "/real").constData(), real));
    const QByteArray physical(real);

    ASSERT_EQ(::chdir((top + "/link").constData()), 0);
    qputenv("PWD", top + "/link");
    EXPECT_EQ(hostnames::workingDirectory(), top + "/link");
    const QByteArray here = top + "/link";
    const struct {
        QList<QByteArray> args;
        QByteArray expected;
    } cases[] = {
        {{"song.mp3"}, here + "/song.mp3"},
        {{"my", "song.mp3"}, here + "/my song.mp3"},
        {{"./a//b.mid"}, here + "/a/b.mid"},
        {{"\x95\x5c/in.mid"}, here + "/\x95\x5c/in.mid"},
        {{"sub/"}, here + "/sub/"},
        {{"jump/../x.mid"}, physical + "/x.mid"}, // the link's parent, as the system goes
        {{"missing/../x.mid"}, here + "/x.mid"},
        {{top + "/real/./sub/../sub/x.mid"}, physical + "/sub/x.mid"},
        {{"/../x.mid"}, "/x.mid"},
        {{"/"}, "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').constData());
        const QString path = hostnames::commandLinePath(c.args);
        EXPECT_EQ(hostnames::toBytes(path), c.expected);
        EXPECT_EQ(path, hostnames::pathFromBytes(c.expected));
    }
    EXPECT_EQ(hostnames::commandLinePath({}), QString());

    // A $PWD that names another directory, or is not plain, is not believed.
    for (const QByteArray& stale : {top + "/other", here + "/.", QByteArray("link")}) {
        qputenv("PWD", stale);
        EXPECT_EQ(hostnames::workingDirectory(), physical) << stale.constData();
        EXPECT_EQ(hostnames::toBytes(hostnames::commandLinePath({"a.mid"})), physical + "/a.mid");
    }
    ASSERT_EQ(::chdir(before), 0);
    qputenv("PWD", oldPwd);
}

// init.ini of an earlier version held a code page 932 directory as its bare characters: a
// part that names nothing so is taken in the code page's spelling where that one is there;
// a part that names something as written (a UTF-8 twin) keeps it.
TEST_F(HostNames, StoredPathsOfEarlierVersionsFindTheirDirectories) {
    const QByteArray top = dirBytes();
    ASSERT_EQ(::mkdir((top + "/\x89\xb9\x8a\x79").constData(), 0755), 0); // 音楽, code page 932
    ASSERT_EQ(::mkdir((top + "/\x89\xb9\x8a\x79/曲").constData(), 0755), 0); // 曲, UTF-8
    ASSERT_EQ(::mkdir((top + "/表").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((top + "/\x95\x5c").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((top + "/\x95\x5c/曲").constData(), 0755), 0);
    const QString base = tmp.path();
    const struct {
        QString stored, found;
    } cases[] = {
        {base + QString::fromUtf8("/音楽"), base + '/' + codePageName("音楽")},
        {base + QString::fromUtf8("/音楽/曲"),
         base + '/' + codePageName("音楽") + QString::fromUtf8("/曲")},
        {base + QString::fromUtf8("/表"), base + QString::fromUtf8("/表")}, // the twin as written
        // Below a directory whose UTF-8 twin exists too, in the one that holds the rest.
        {base + QString::fromUtf8("/表/曲"),
         base + '/' + codePageName("表") + QString::fromUtf8("/曲")},
        {base + '/' + codePageName("表"), base + '/' + codePageName("表")},
        {base + QString::fromUtf8("/無い"), base + QString::fromUtf8("/無い")},
        {"c:\\windows", "c:\\windows"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fs.storedPath(c.stored), c.found) << c.stored.toStdString();
}

} // namespace
