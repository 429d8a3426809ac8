// The browser, opening, deletion and copying on real directories with the host's paths.
#include "bookmarks.h"
#include "classify.h"
#include "fakes.h"
#include "filekeys.h"
#include "fixtures.h"
#include "hostfilesystem.h"
#include "hostnames.h"
#include "navigation.h"
#include "opening.h"
#include "search.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The references bind to members of rig, so rig must stay declared above them. Members are
// destroyed in reverse order, so the rig is gone before tmp removes the directories it worked on.
struct HostBrowser : ::testing::Test {
    QTemporaryDir tmp;
    HostRig rig;
    Form1& form = rig.form;
    RecordingPlayer& player = rig.player;
    ScriptedDialogs& dialogs = rig.dialogs;
    HostFileSystem& fs = rig.fs;
    QString root;

    // The pattern and the files are in place before startDirectory lists Music, so the first
    // listing already holds the three files.
    void SetUp() override {
        root = tmp.path();
        QDir d(root);
        d.mkpath("Music/Jazz");
        d.mkpath("Target");
        put("Music/a.mid", fixture::midiHead({{30, fixture::metaEvent(3, "Alpha")}}, 300));
        put("Music/b.mp3", fixture::mp3WithTag("Blue", "Rain"));
        put("Music/notes.txt", "text");
        put("Music/Jazz/c.mid", fixture::midiHead({}, 300));
        form.File1.setPattern("*.mid;*.mp3;*.txt");
        browser::startDirectory(form, root + "/Music");
    }
    QString path(const QString& rel) const { return root + "/" + rel; }
    void put(const QString& rel, const QByteArray& data) {
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QByteArray read(const QString& rel) {
        QFile f(path(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Goes by the list as it stands: indexOf gives -1 for a name not in entries(), so a file made
    // since the last listing needs a refresh first.
    void select(const QString& name) { form.File1.select(int(form.File1.entries().indexOf(name))); }
};

// Selecting is enough to set SelPath and the label; nothing is opened here. The MIDI title comes
// from the meta event of type 3 in a.mid, and for b.mp3 the second tag argument comes first, with
// the other in brackets.
TEST_F(HostBrowser, ListsAndClassifies) {
    EXPECT_EQ(form.Dir1.path(), path("Music"));
    EXPECT_EQ(form.File1.entries(), (QStringList{"a.mid", "b.mp3", "notes.txt"}));
    select("a.mid");
    EXPECT_EQ(form.SelPath, path("Music/a.mid"));
    EXPECT_EQ(form.Label1.caption(), "Alpha (a.mid)");
    select("b.mp3");
    EXPECT_EQ(form.Label1.caption(), "Rain [Blue] \r\n(b.mp3)");
}

TEST_F(HostBrowser, BackspaceAndEnterMoveThroughDirectories) {
    browser::setDirPath(form, path("Music/Jazz"));
    browser::Dir1_KeyDown(form, 8, 0);
    EXPECT_EQ(form.Dir1.path(), path("Music"));
    const auto& entries = form.Dir1.entries();
    // Found by full path because the row depends on what else Dir1 lists; the assertion keeps
    // end() from becoming a row number.
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const auto& e) { return e.path == path("Music/Jazz"); });
    ASSERT_NE(it, entries.end());
    form.Dir1.setHighlighted(int(it - entries.begin()));
    browser::Dir1_KeyDown(form, 13, 0);
    EXPECT_EQ(form.Dir1.path(), path("Music/Jazz"));
    EXPECT_EQ(form.File1.entries(), QStringList{"c.mid"});
    // Forty steps are more than the temporary path is deep, so the later ones press Backspace at
    // the root, where the path must stay "/".
    for (int i = 0; i < 40; ++i)
        browser::Dir1_KeyDown(form, 8, 0);
    EXPECT_EQ(form.Dir1.path(), "/");
}

// The browser starts in Target, so the move to Jazz can only come from the drop. The caption
// leaves out the extension: c.mid gives "Velkin. - c".
TEST_F(HostBrowser, DropMovesToTheFilesDirectory) {
    browser::setDirPath(form, path("Target"));
    dropFiles(form, {path("Music/Jazz/c.mid")});
    EXPECT_EQ(player.loaded, path("Music/Jazz/c.mid"));
    EXPECT_EQ(form.Dir1.path(), path("Music/Jazz"));
    EXPECT_EQ(form.window.caption(), "Velkin. - c");
}

// Key 46 is Delete. The symbolic link leads to the loaded a.mid, and Delete on either name must
// leave a.mid there; what becomes of the link itself is not asserted.
TEST_F(HostBrowser, DeleteRemovesTheFileButNeverTheLoadedOne) {
    select("notes.txt");
    browser::File1_KeyDown(form, 46, 0);
    EXPECT_FALSE(QFile::exists(path("Music/notes.txt")));
    select("a.mid");
    browser::File1_DblClick(form);
    ASSERT_EQ(player.loaded, path("Music/a.mid"));
    ASSERT_TRUE(QFile::link(path("Music/a.mid"), path("Music/link.mid")));
    browser::refreshFiles(form);
    select("link.mid"); // the same file under another name
    browser::File1_KeyDown(form, 46, 0);
    select("a.mid");
    browser::File1_KeyDown(form, 46, 0);
    EXPECT_TRUE(QFile::exists(path("Music/a.mid")));
}

// Directory and file are made after SetUp's listing; setDirPath then lists ab, which is how select
// finds x.mid.
TEST_F(HostBrowser, DeleteInAShortlyNamedDirectoryUsesOneSeparator) {
    QDir(root).mkpath("ab");
    put("ab/x.mid", "x");
    browser::setDirPath(form, path("ab"));
    select("x.mid");
    browser::File1_KeyDown(form, 46, 0);
    EXPECT_FALSE(QFile::exists(path("ab/x.mid")));
}

// The answer is queued first because the question is asked inside copyToBookmark. The final
// listing must hold a.mid alone, so a second file left beside the target fails the test, unless it
// is a dot file, which entryList does not show here.
TEST_F(HostBrowser, CopyToABookmarkReplacesTheTarget) {
    put("Target/a.mid", "old");
    form.setBookmark(1, path("Target"));
    select("a.mid");
    dialogs.answers.push_back(Dialogs::Answer::Yes);
    commands::copyToBookmark(form, 1);
    EXPECT_EQ(read("Target/a.mid"), read("Music/a.mid"));
    EXPECT_EQ(QDir(path("Target")).entryList(QDir::Files), QStringList{"a.mid"});
}

// Source and target are one file reached by two paths, first through a symbolic link to Music,
// then through ".." and ".". A copy that emptied its target before reading would destroy the
// source, so the bytes kept in before must survive both calls although Yes is waiting.
TEST_F(HostBrowser, CopyOntoItselfThroughALinkLeavesTheFileIntact) {
    ASSERT_TRUE(QFile::link(path("Music"), path("Alias")));
    const QByteArray before = read("Music/a.mid");
    form.setBookmark(1, path("Alias"));
    select("a.mid");
    dialogs.answers.push_back(Dialogs::Answer::Yes);
    commands::copyToBookmark(form, 1);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(read("Music/a.mid"), before);
    form.setBookmark(2, path("Music/../Music/."));
    dialogs.answers.push_back(Dialogs::Answer::Yes);
    commands::copyToBookmark(form, 2);
    EXPECT_EQ(read("Music/a.mid"), before);
}

// Yes agrees to replace b.mp3, yet the source can no longer be read. The old target may not be
// given up before the copy has succeeded, and no partly written file may stay beside it.
TEST_F(HostBrowser, AFailedCopyLeavesTheOldTarget) {
    put("Target/b.mp3", "old target");
    form.setBookmark(1, path("Target"));
    select("b.mp3");
    QFile::remove(path("Music/b.mp3")); // the source vanishes after it was selected
    dialogs.answers.push_back(Dialogs::Answer::Yes);
    commands::copyToBookmark(form, 1);
    EXPECT_EQ(read("Target/b.mp3"), QByteArray("old target"));
    EXPECT_EQ(QDir(path("Target")).entryList(QDir::Files), QStringList{"b.mp3"});
}

// Names as the system holds them: bytes that are not UTF-8, and entries that are no files.
struct HostOddNames : HostBrowser {
    QByteArray bytesOf(const QString& rel) const { return QFile::encodeName(path(rel)); }
    // Uses open and write directly because QFile takes its name as a QString. O_TRUNC lets a made
    // name replace a fixture file such as a.mid completely, and a short write counts as a failure.
    void putBytes(const QByteArray& name, const QByteArray& data) {
        const QByteArray p = bytesOf("Music") + '/' + name;
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, data.constData(), data.size()), data.size());
        ::close(fd);
    }
    // lstat looks at the entry itself, so a link whose target is gone still counts as existing.
    // The name goes to the system as exact bytes, which keeps twins apart.
    bool existsBytes(const QByteArray& name) const {
        struct stat st;
        return ::lstat((bytesOf("Music") + '/' + name).constData(), &st) == 0;
    }
    // Removes the tree by its raw byte names. FTW_DEPTH hands over a directory after its contents,
    // since remove fails on one that is not empty; FTW_PHYS keeps the walk from following links
    // out of the tree. A nonzero result from remove ends the walk.
    void TearDown() override {
        ::nftw(
            QFile::encodeName(root).constData(),
            [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
};

TEST_F(HostOddNames, NamesThatAreNotUtf8AreListedOpenedAndDeletedExactly) {
    putBytes("\x82\xa0\x82\xa2.mp3", fixture::mp3WithTag("", ""));
    putBytes("\xff\xfe.mid", fixture::midiHead({{30, fixture::metaEvent(3, "Odd")}}, 300));
    browser::FileRefresh(form); // F5
    const QStringList files = form.File1.entries();
    ASSERT_EQ(files.size(), 5) << files.join(' ').toStdString();
    // The entry is the decoded text with a mark in front that records where the bytes came from;
    // toBytes needs it to give back 82 a0 82 a2 and not the UTF-8 bytes of the same text.
    const QString aiName = QChar(hostnames::kCodePageMark) + QString::fromUtf8("あい.mp3");
    ASSERT_TRUE(files.contains(aiName));
    QString odd;
    for (const QString& n : files)
        if (n.endsWith(".mid") && n != "a.mid")
            odd = n;
    // Two stray bytes and ".mid" make six characters: one for each byte, and no mark.
    ASSERT_EQ(odd.size(), 6);

    select(aiName);
    EXPECT_EQ(form.Label1.caption(), QString::fromUtf8("あい.mp3")); // the text alone
    browser::File1_DblClick(form);
    EXPECT_EQ(player.loaded, path("Music/" + aiName));
    EXPECT_EQ(hostnames::toBytes(player.loaded), bytesOf("Music") + "/\x82\xa0\x82\xa2.mp3");
    EXPECT_EQ(form.window.caption(), QString::fromUtf8("Velkin. - あい"));
    select(odd);
    EXPECT_EQ(form.Label1.caption(), "Odd (" + odd + ")");
    browser::File1_DblClick(form);
    EXPECT_EQ(hostnames::toBytes(player.loaded), bytesOf("Music") + "/\xff\xfe.mid");
    EXPECT_EQ(dialogs.beeps, 0);

    select(aiName);
    browser::File1_KeyDown(form, 46, 0); // Delete, answered Yes by default
    EXPECT_FALSE(existsBytes("\x82\xa0\x82\xa2.mp3"));
    EXPECT_TRUE(existsBytes("\xff\xfe.mid"));
    EXPECT_TRUE(existsBytes("a.mid"));
    EXPECT_TRUE(existsBytes("b.mp3"));
    EXPECT_EQ(form.File1.entries().size(), 4);
}

// Random names of twins (表, ｱ, ﾝ, あ in UTF-8 and in code page 932), stray bytes, the UTF-8
// of the mark and of a reserved character, '"', ',' and '\': every route from outside (the
// file list, the command line whole and relative, a drop, a media controller's OpenUri,
// init.ini's bookmarks and start directory, the player's URL) gives one and the same text,
// which names the bytes made; every entry is listed, opened and deleted exactly.
TEST_F(HostOddNames, EveryRouteNamesTheSameBytes) {
    // Each row spells one piece twice. The first four rows differ between the columns; in the
    // others both are the same, so a name made of those alone yields one entry and not a pair of
    // twins.
    const struct {
        QByteArray utf8, codePage;
    } pieces[] = {
        {"\xe8\xa1\xa8", "\x95\x5c"},
        {"\xef\xbd\xb1", "\xb1"},
        {"\xef\xbe\x9d", "\xdd"},
        {"\xe3\x81\x82", "\x82\xa0"},
        {"a", "a"},
        {"\"", "\""},
        {",", ","},
        {" ", " "},
        {"\\", "\\"},
        {"\xff", "\xff"},
        {"\x80", "\x80"},
        {"\xc0\xaf", "\xc0\xaf"},
        {"\xed\xa0\x80", "\xed\xa0\x80"},
        {"\xe2\x81\xa0", "\xe2\x81\xa0"},
        {"\xef\x9e\x80", "\xef\x9e\x80"},
        {"\xef\xbb\xbf", "\xef\xbb\xbf"},
    };
    const QByteArray music = bytesOf("Music");
    // PWD moves along with the working directory so that the two agree while relative names are
    // looked up; both are put back after the last round.
    const QByteArray oldPwd = qgetenv("PWD");
    char before[PATH_MAX];
    ASSERT_TRUE(::getcwd(before, sizeof before));
    ASSERT_EQ(::chdir(music.constData()), 0);
    qputenv("PWD", music);
    form.File1.setPattern("*");
    form.AppDir = path("Target") + '/';

    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Both bounds are inclusive: one to four pieces, an index from 0 to the last row, and a
        // kind from 0 to 3 of which 0 makes a directory, about one draw in four.
        std::uniform_int_distribution<int> count(1, 4), piece(0, int(std::size(pieces)) - 1),
            kind(0, 3);
        QSet<QByteArray> files, dirs;
        // Forty draws give at most eighty names. Both spellings grow from the same pieces in step,
        // and the sets swallow repeats.
        for (int n = 0; n < 40; ++n) {
            QByteArray utf8, codePage;
            for (int k = count(rng); k > 0; --k) {
                const auto& p = pieces[piece(rng)];
                utf8 += p.utf8;
                codePage += p.codePage;
            }
            const bool dir = kind(rng) == 0;
            for (const QByteArray& name : {utf8, codePage})
                (dir ? dirs : files).insert(dir ? name : name + ".mid");
        }
        for (const QByteArray& d : dirs)
            files.remove(d);                       // a name is a file or a directory, never both
        // Read anew in each round because the deletions below may have taken a fixture file away.
        // A made name can also be a fixture name: the piece "a" alone gives a.mid, which
        // overwrites the old file and must be counted once, so it is taken out of beside.
        QStringList beside = form.File1.entries(); // the fixture's own files
        for (const QByteArray& f : files)
            beside.removeAll(hostnames::fromBytes(f));
        // Each file ends with its own name after the 300 bytes of the head, so mid(300) later
        // proves which file was opened, even between twins.
        for (const QByteArray& f : files)
            putBytes(f, fixture::midiHead({}, 300) + f);
        for (const QByteArray& d : dirs) {
            ASSERT_EQ(::mkdir((music + '/' + d).constData(), 0755), 0);
            // Creates an empty in.mid. If open fails it gives -1, and close(-1) fails as well, so
            // one assertion covers both calls.
            ASSERT_EQ(::close(::open((music + '/' + d + "/in.mid").constData(), O_WRONLY | O_CREAT,
                                     0644)),
                      0);
        }
        browser::setDirPath(form, path("Music"));
        browser::FileRefresh(form);

        // Whichever way a name comes in, it is the same text, and that text its bytes.
        const auto routes = [&](const QByteArray& name) {
            const QByteArray full = music + '/' + name;
            const QByteArray encoded = "file://" + full.toPercentEncoding("/");
            // The absolute path, the name relative to the working directory, a URL parsed from its
            // encoded bytes and one parsed from a string. The second depends on the chdir above.
            return QStringList{hostnames::commandLinePath({full}),
                               hostnames::commandLinePath({name}),
                               hostnames::pathFromUrl(QUrl::fromEncoded(encoded)),
                               hostnames::pathFromUrl(QUrl(QString::fromLatin1(encoded)))};
        };
        const QStringList listedFiles = form.File1.entries();
        ASSERT_EQ(listedFiles.size(), files.size() + beside.size());
        for (const QByteArray& f : files) {
            SCOPED_TRACE(f.toHex().constData());
            const QStringList texts = routes(f);
            for (const QString& t : texts)
                ASSERT_EQ(t, texts.first());
            const QString text = texts.first();
            ASSERT_EQ(hostnames::toBytes(text), music + '/' + f);
            const QString entry = text.mid(path("Music").size() + 1);
            ASSERT_EQ(listedFiles.count(entry), 1);
            select(entry);
            ASSERT_EQ(form.SelPath, text);
            const QUrl url = hostnames::urlFromPath(text);
            ASSERT_EQ(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()),
                      music + '/' + f);
            OpenAndFollow(form, text);
            ASSERT_EQ(player.loaded, text);
            ASSERT_EQ(fs.readAll(player.loaded)->mid(300), f);
        }
        // Taken before the loop, because OpenAndFollow moves Dir1 away from Music. Dir1 also lists
        // Jazz, so the made directories are looked up one by one and not compared by total.
        const QStringList listedDirs = [&] {
            QStringList out;
            for (const auto& e : form.Dir1.entries())
                out << e.path;
            return out;
        }();
        for (const QByteArray& d : dirs) {
            SCOPED_TRACE(d.toHex().constData());
            const QStringList texts = routes(d);
            for (const QString& t : texts)
                ASSERT_EQ(t, texts.first());
            const QString text = texts.first();
            ASSERT_EQ(hostnames::toBytes(text), music + '/' + d);
            ASSERT_EQ(listedDirs.count(text), 1);
            // Opened from the command line, the browser goes into the directory named.
            OpenAndFollow(form, hostnames::commandLinePath({d + "/in.mid"}));
            ASSERT_EQ(hostnames::toBytes(form.Dir1.path()), music + '/' + d);
            // init.ini gives the directory back as a bookmark and as the start directory.
            form.setBookmark(1, text);
            form.setBookmark(2, text + "/x");
            ASSERT_TRUE(WriteSettings(form));
            // A fresh rig that takes over nothing but AppDir, so the values it reads must come
            // from the stored settings. The start directory matches because OpenAndFollow moved
            // Dir1 there before WriteSettings.
            HostRig next;
            next.form.AppDir = form.AppDir;
            const StoredPlace stored = ReadSettings(next.form);
            ASSERT_EQ(next.form.ViewState.Path1, text);
            ASSERT_EQ(next.form.ViewState.Path2, text + "/x");
            ASSERT_EQ(stored.startDirectory, text);
            // A quote or comma in a name must not disturb the values stored beside it.
            ASSERT_EQ(next.form.ViewState.Layout, form.ViewState.Layout);
        }
        // Deleting each file in turn deletes that one alone.
        browser::setDirPath(form, path("Music"));
        // Delete refuses the loaded file, so the player is emptied first.
        player.loaded.clear();
        std::vector<QByteArray> order(files.begin(), files.end());
        std::shuffle(order.begin(), order.end(), rng);
        QSet<QByteArray> left = files;
        for (const QByteArray& f : order) {
            SCOPED_TRACE(f.toHex().constData());
            select(hostnames::fromBytes(f));
            ASSERT_EQ(hostnames::toBytes(form.SelPath), music + '/' + f);
            browser::File1_KeyDown(form, 46, 0);
            left.remove(f);
            // Checks the whole set after each deletion: names still in left must exist, the others
            // must be gone, so removing the wrong twin fails at once.
            for (const QByteArray& g : files)
                ASSERT_EQ(existsBytes(g), left.contains(g)) << g.toHex().constData();
        }
        // The next round may draw the same names, and its mkdir would fail on a directory left
        // behind.
        for (const QByteArray& d : dirs) {
            ::unlink((music + '/' + d + "/in.mid").constData());
            ::rmdir((music + '/' + d).constData());
        }
    }
    ASSERT_EQ(::chdir(before), 0);
    qputenv("PWD", oldPwd);
}

// 練習曲.mp3 in code page 932 beside its UTF-8 twin, in twin directories: each route names
// its own file, and what a person reads of either (caption, label, title, F3's texts, the
// questions, a bookmark's tooltip) is the text alone; a path typed as it reads finds the
// spelling that exists.
TEST_F(HostOddNames, ACodePageNameReadsAsItsTextAlone) {
    const QString name = QString::fromUtf8("練習曲.mp3");
    // Both spellings read as one text, so captions cannot tell them apart; the name's bytes at the
    // end of the content do.
    const QByteArray twins[] = {fixture::sjis(name), name.toUtf8()};
    for (const QByteArray& t : twins)
        putBytes(t, fixture::mp3WithTag("", "") + t); // no tag: titled by the name
    const QByteArray music = bytesOf("Music");
    const QString shelf = QString::fromUtf8("曲集");
    // The code page directory contains another of the same name, while its UTF-8 twin is empty.
    // The bookmark cases at the end rely on that difference.
    ASSERT_EQ(::mkdir((music + '/' + fixture::sjis(shelf)).constData(), 0755), 0);
    ASSERT_EQ(::mkdir((music + '/' + fixture::sjis(shelf) + '/' + fixture::sjis(shelf)).constData(),
                      0755),
              0);
    ASSERT_EQ(::mkdir((music + '/' + shelf.toUtf8()).constData(), 0755), 0);
    browser::FileRefresh(form);
    EXPECT_EQ(form.File1.entries().size(), 5);
    for (const QByteArray& t : twins) {
        SCOPED_TRACE(t.toHex().constData());
        const QString entry = hostnames::fromBytes(t);
        ASSERT_TRUE(form.File1.entries().contains(entry));
        EXPECT_EQ(fs.shownText(entry), name);
        OpenAndFollow(form, hostnames::commandLinePath({music + '/' + t}));
        EXPECT_EQ(fs.readAll(player.loaded)->endsWith(t), true);
        EXPECT_EQ(form.window.caption(), QString::fromUtf8("Velkin. - 練習曲"));
        EXPECT_EQ(form.Label1.caption(), name);
        EXPECT_EQ(form.Label1.tooltip(), name);
        EXPECT_EQ(form.PlayingTitle, name);
        EXPECT_EQ(form.FindText, name);
        EXPECT_EQ(form.PlayName, QString::fromUtf8("練習曲"));
        EXPECT_EQ(mediaTitle(fs, form.style(), player.loaded).title, name);

        // F3 finds the title in the text, as for any name.
        form.Text1.setText(QString::fromUtf8("メモ：練習曲と前奏曲"));
        form.Text1.setSelection(0, 0);
        commands::Text1_KeyDown(form, 114, 0);
        // The first three characters take positions 0 to 2, so the title starts at 3 and is 3
        // long. FindText ends in ".mp3", which the text lacks, so the match is made without the
        // extension.
        EXPECT_EQ(form.Text1.selStart(), 3);
        EXPECT_EQ(form.Text1.selLength(), 3);
        EXPECT_EQ(dialogs.beeps, 0);

        select(entry);
        dialogs.answers.push_back(Dialogs::Answer::No);
        browser::File1_KeyDown(form, 46, 0);
        EXPECT_TRUE(dialogs.messages.back().text.startsWith("'" + name))
            << dialogs.messages.back().text.toStdString();
        EXPECT_TRUE(existsBytes(t));
    }

    // A bookmark edited on a directory of code page 932: offered as it reads, kept as the
    // directory shown when taken as offered; typed by hand, the spelling that exists.
    const QString sjisShelf = path("Music/") + hostnames::fromBytes(fixture::sjis(shelf));
    browser::setDirPath(form, sjisShelf);
    ASSERT_EQ(hostnames::toBytes(form.Dir1.path()), music + '/' + fixture::sjis(shelf));
    const QString shown = path("Music/") + shelf;
    // The first text equals the one offered, so the directory shown is kept. The second exists
    // only inside the code page directory, so both parts take that spelling. The third differs
    // from the offer by its "/", counts as typed and finds the UTF-8 twin.
    const struct {
        QString typed;
        QByteArray bytes;
    } edits[] = {
        {shown, music + '/' + fixture::sjis(shelf)},
        {shown + '/' + shelf, music + '/' + fixture::sjis(shelf) + '/' + fixture::sjis(shelf)},
        {shown + '/', music + '/' + shelf.toUtf8() + '/'}, // the twin that exists as typed
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.typed.toStdString());
        dialogs.inputs.push_back(e.typed);
        commands::editBookmark(form, 1);
        EXPECT_EQ(dialogs.asked.back().preset, shown);
        EXPECT_EQ(hostnames::toBytes(form.ViewState.Path1), e.bytes);
        EXPECT_EQ(form.TB.button("Path1")->tooltip(), e.typed);
    }
}

// Opening a FIFO for reading blocks until a writer comes, and /dev/zero has no end, so both must
// be refused before any reading starts. Their names fit the pattern, so the extension cannot sort
// them out.
TEST_F(HostOddNames, FifosAndDevicesBeepAndNothingWaits) {
    ASSERT_EQ(::mkfifo(bytesOf("Music/x.mid").constData(), 0644), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", path("Music/z.txt")));
    form.Text1.setText("kept");
    for (const char* name : {"x.mid", "z.txt"}) {
        SCOPED_TRACE(name);
        const int before = dialogs.beeps;
        OpenAndFollow(form, path(QString("Music/") + name));
        EXPECT_EQ(dialogs.beeps, before + 2); // classification and opening each beep
        EXPECT_EQ(player.loaded, QString());
        EXPECT_EQ(form.Text1.text(), "kept");
    }
    browser::refreshFiles(form);
    EXPECT_FALSE(form.File1.entries().contains("x.mid"));
    EXPECT_FALSE(form.File1.entries().contains("z.txt"));
}

// The expected drive is worked out from fs.drives() and not written down, because mounted volumes
// differ between machines.
TEST_F(HostBrowser, DrivesAreTheMountedVolumes) {
    EXPECT_EQ(form.Drive1.entries().first(), "/");
    EXPECT_EQ(browser::driveFromText(form, path("Music")),
              PathStyle::posix().driveOf(path("Music"), fs.drives()));
}

} // namespace
