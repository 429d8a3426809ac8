// The browser, opening, deletion and copying on real directories with the host's paths.
#include "bookmarks.h"
#include "fakes.h"
#include "filekeys.h"
#include "fixtures.h"
#include "hostfilesystem.h"
#include "navigation.h"
#include "opening.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets a temporary tree of its own, with the form already browsing Music. The references
// point into rig, so rig must stay declared above them.
struct HostBrowser : ::testing::Test {
    QTemporaryDir tmp;
    HostRig rig;
    Form1& form = rig.form;
    RecordingPlayer& player = rig.player;
    ScriptedDialogs& dialogs = rig.dialogs;
    HostFileSystem& fs = rig.fs;
    QString root;

    void SetUp() override {
        root = tmp.path();
        QDir d(root);
        d.mkpath("Music/Jazz");
        d.mkpath("Target");
        put("Music/a.mid", fixture::midiHead({{30, fixture::metaEvent(3, "Alpha")}}, 300));
        put("Music/b.mp3", fixture::mp3WithTag("Blue", "Rain"));
        put("Music/notes.txt", "text");
        put("Music/Jazz/c.mid", fixture::midiHead({}, 300));
        // The files and the pattern are in place before browsing starts, so the first listing
        // already shows them.
        form.File1.setPattern("*.mid;*.mp3;*.txt");
        browser::startDirectory(form, root + "/Music");
    }
    QString path(const QString& rel) const { return root + "/" + rel; }
    // Creates no directories: the parent must exist. The data is flushed and closed when f goes
    // out of scope, before anyone reads the file.
    void put(const QString& rel, const QByteArray& data) {
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // The marker keeps a file that can't be opened apart from an empty one.
    QByteArray read(const QString& rel) {
        QFile f(path(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void select(const QString& name) { form.File1.select(int(form.File1.entries().indexOf(name))); }
};

TEST_F(HostBrowser, ListsAndClassifies) {
    EXPECT_EQ(form.Dir1.path(), path("Music"));
    // Jazz/c.mid matches the pattern but lies a level deeper, so it isn't listed.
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
    // The entry is looked up by path because its index depends on how many parent directories the
    // list holds.
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const auto& e) { return e.path == path("Music/Jazz"); });
    ASSERT_NE(it, entries.end());
    form.Dir1.setHighlighted(int(it - entries.begin()));
    browser::Dir1_KeyDown(form, 13, 0);
    EXPECT_EQ(form.Dir1.path(), path("Music/Jazz"));
    EXPECT_EQ(form.File1.entries(), QStringList{"c.mid"});
    // More steps up than the temporary path has levels: at the root, further presses must change
    // nothing.
    for (int i = 0; i < 40; ++i)
        browser::Dir1_KeyDown(form, 8, 0);
    EXPECT_EQ(form.Dir1.path(), "/");
}

TEST_F(HostBrowser, DropMovesToTheFilesDirectory) {
    browser::setDirPath(form, path("Target"));
    dropFiles(form, {path("Music/Jazz/c.mid")});
    EXPECT_EQ(player.loaded, path("Music/Jazz/c.mid"));
    EXPECT_EQ(form.Dir1.path(), path("Music/Jazz"));
    // The window's caption takes the file name without its extension.
    EXPECT_EQ(form.window.caption(), "Velkin. - c");
}

TEST_F(HostBrowser, DeleteRemovesTheFileButNeverTheLoadedOne) {
    select("notes.txt");
    browser::File1_KeyDown(form, 46, 0);
    EXPECT_FALSE(QFile::exists(path("Music/notes.txt")));
    select("a.mid");
    browser::File1_DblClick(form);
    ASSERT_EQ(player.loaded, path("Music/a.mid"));
    // The link is made after the directory was listed, so the list has to be refreshed before the
    // link can be selected.
    ASSERT_TRUE(QFile::link(path("Music/a.mid"), path("Music/link.mid")));
    browser::refreshFiles(form);
    select("link.mid"); // the same file under another name
    browser::File1_KeyDown(form, 46, 0);
    select("a.mid");
    browser::File1_KeyDown(form, 46, 0);
    // Two attempts, one through the link and one by its own name, must both leave the loaded file
    // on disk.
    EXPECT_TRUE(QFile::exists(path("Music/a.mid")));
}

TEST_F(HostBrowser, DeleteInAShortlyNamedDirectoryUsesOneSeparator) {
    QDir(root).mkpath("ab");
    put("ab/x.mid", "x");
    browser::setDirPath(form, path("ab"));
    select("x.mid");
    browser::File1_KeyDown(form, 46, 0);
    EXPECT_FALSE(QFile::exists(path("ab/x.mid")));
}

TEST_F(HostBrowser, CopyToABookmarkReplacesTheTarget) {
    put("Target/a.mid", "old");
    form.setBookmark(1, path("Target"));
    select("a.mid");
    // Queued before the command runs, since the scripted dialog answers from this list.
    dialogs.answers.push_back(Dialogs::Answer::Yes);
    commands::copyToBookmark(form, 1);
    EXPECT_EQ(read("Target/a.mid"), read("Music/a.mid"));
    // The exact listing also shows that the copy left no second file beside the target.
    EXPECT_EQ(QDir(path("Target")).entryList(QDir::Files), QStringList{"a.mid"});
}

TEST_F(HostBrowser, CopyOntoItselfThroughALinkLeavesTheFileIntact) {
    // Through this link the source and the target are one file, so a copy that emptied its target
    // first would destroy the source.
    ASSERT_TRUE(QFile::link(path("Music"), path("Alias")));
    const QByteArray before = read("Music/a.mid");
    form.setBookmark(1, path("Alias"));
    select("a.mid");
    dialogs.answers.push_back(Dialogs::Answer::Yes);
    commands::copyToBookmark(form, 1);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(read("Music/a.mid"), before);
    // The same directory again, this time spelled differently rather than linked: comparing the
    // path strings would not reveal it.
    form.setBookmark(2, path("Music/../Music/."));
    dialogs.answers.push_back(Dialogs::Answer::Yes);
    commands::copyToBookmark(form, 2);
    EXPECT_EQ(read("Music/a.mid"), before);
}

TEST_F(HostBrowser, AFailedCopyLeavesTheOldTarget) {
    put("Target/b.mp3", "old target");
    form.setBookmark(1, path("Target"));
    select("b.mp3");
    // The list isn't refreshed, so b.mp3 stays selected and the copy fails only when it runs.
    QFile::remove(path("Music/b.mp3")); // the source vanishes after it was selected
    dialogs.answers.push_back(Dialogs::Answer::Yes);
    commands::copyToBookmark(form, 1);
    EXPECT_EQ(read("Target/b.mp3"), QByteArray("old target"));
    // Nothing half-written may remain next to the old target.
    EXPECT_EQ(QDir(path("Target")).entryList(QDir::Files), QStringList{"b.mp3"});
}

TEST_F(HostBrowser, DrivesAreTheMountedVolumes) {
    EXPECT_EQ(form.Drive1.entries().first(), "/");
    // The expected drive is worked out from the volumes mounted here, so the check holds wherever
    // the temporary directory lies.
    EXPECT_EQ(browser::driveFromText(form, path("Music")),
              PathStyle::posix().driveOf(path("Music"), fs.drives()));
}

} // namespace
