/*
 * Runs the program's start and close as a whole. Start reads init.ini, places the window, picks
 * the start directory and, when auto-save is on, loads temp.tmp into the text box; Form_Unload
 * writes the files back and returns the names of those it could not write. Files a start depends
 * on are laid out in an in-memory file system beforehand, and controls or file contents are
 * compared afterwards. The last two cases use the real file system in a temporary directory to
 * check where the program keeps its files.
 */
#include "cp932.h"
#include "fakes.h"
#include "fixtures.h"
#include "hostfilesystem.h"
#include "settings.h"
#include "startup.h"
#include "wiring.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class Startup : public ::testing::Test {
protected:
    Rig rig;
    Form1& f = *rig.form;
    // Makes the directory but does not start, so that a case can still add init.ini or report a
    // window place first.
    void SetUp() override { rig.fs.addDir("C:\\Tools"); }
    void restart() {
        Form_Unload(f);
        MemoryFileSystem& old = rig.fs;
        next = std::make_unique<Rig>();
        next->fs.addFile("C:\\Tools\\init.ini", old.contents("C:\\Tools\\init.ini"));
        if (old.exists("C:\\Tools\\temp.tmp"))
            next->fs.addFile("C:\\Tools\\temp.tmp", old.contents("C:\\Tools\\temp.tmp"));
        next->start();
    }
    std::unique_ptr<Rig> next;
};

TEST_F(Startup, NoSettingsFileGivesTheDesignDefaults) {
    rig.start();
    for (int i = 1; i <= 16; ++i)
        EXPECT_TRUE(f.TB.button(i).visible());
    EXPECT_TRUE(f.TB.visible());
    EXPECT_EQ(f.TB.button("Infi")->pressed(), 1);
    EXPECT_TRUE(f.m_inf->checked());
    EXPECT_FALSE(f.m_Tas->checked());
    EXPECT_EQ(f.ViewState.Dir, 1);
    EXPECT_EQ(f.ViewState.Text, 1);
    EXPECT_EQ(f.ViewState.Label, 1);
    EXPECT_EQ(f.ViewState.MP, 2);
    EXPECT_EQ(f.ViewState.Layout, 0);
    EXPECT_EQ(f.ViewState.Path1 + f.ViewState.Path2 + f.ViewState.Path3, "");
    EXPECT_EQ(f.window.place(), (Place{0, 0, 4935, 4935}));
    EXPECT_EQ(f.Dir1.path(), "C:\\Tools");
    EXPECT_EQ(f.File1.pattern(), f.AllPattern);
    EXPECT_EQ(rig.player.count, 0);
    EXPECT_FALSE(f.Loading);
}

TEST_F(Startup, DerivedPathsAndConstants) {
    rig.start();
    EXPECT_EQ(f.WinDir, "c:\\windows\\");
    EXPECT_EQ(f.CrLf, "\r\n");
    EXPECT_EQ(f.AppDir, "C:\\Tools\\");

    Rig atRoot;
    atRoot.fs.programDir = "C:\\";
    atRoot.env.vars["Windir"] = "D:\\WINNT";
    atRoot.start();
    // A root already ends in a backslash and gets no second one, so init.ini lands at C:\init.ini.
    // Windir from the environment is taken as it stands, without a backslash added.
    EXPECT_EQ(atRoot.form->AppDir, "C:\\");
    EXPECT_EQ(atRoot.form->WinDir, "D:\\WINNT");
    Form_Unload(*atRoot.form);
    EXPECT_TRUE(atRoot.fs.exists("C:\\init.ini"));
}

TEST_F(Startup, TextPatternZeroShowsOnlyMedia) {
    rig.fs.addFile("C:\\Tools\\init.ini",
                   "\"*.mid\"\r\n\"*.txt\"\r\n0,0,4935,4935\r\n\"\"\r\n\"\"\r\n\"\"\r\n"
                   "\"C:\\Tools\"\r\n1,1,0\r\n1,2,0\r\n");
    rig.start();
    // The third number of the 1,1,0 line is the Text view mode, and 0 drops *.txt from the list's
    // pattern. The file stops after the view modes, so the toolbar and auto-save take their
    // defaults.
    EXPECT_EQ(f.File1.pattern(), "*.mid");
}

TEST_F(Startup, ClosingWhileMaximizedWritesTheNormalPlace) {
    rig.start();
    // The normal place is reported before the window is maximized; closing sets the state back to
    // Normal and writes this place.
    f.window.placeReported({300, 200, 5000, 6000});
    f.window.stateReported(Window::State::Maximized);
    Form_Unload(f);
    EXPECT_EQ(f.window.state(), Window::State::Normal);
    EXPECT_TRUE(QString::fromLatin1(rig.fs.contents("C:\\Tools\\init.ini"))
                    .contains("\r\n300,200,5000,6000\r\n"));
}

TEST_F(Startup, AStoredPlaceWithNegativeSizeIsNotApplied) {
    rig.fs.addFile("C:\\Tools\\init.ini", "\"*.mid\"\r\n\"*.txt\"\r\n-99999,5,-10,4935\r\n");
    // A place unlike the default 0,0,4935,4935, so that keeping it can be told from falling back.
    f.window.placeReported({15, 15, 4935, 4935});
    rig.start();
    // The size of -10 rejects all four numbers, the position included.
    EXPECT_EQ(f.window.place(), (Place{15, 15, 4935, 4935}));

    Rig offScreen;
    // Far off the screen is no reason to refuse: with both sizes positive the place is applied as
    // stored.
    offScreen.fs.addFile("C:\\Tools\\init.ini",
                         "\"*.mid\"\r\n\"*.txt\"\r\n-99999,80000,4935,4935\r\n");
    offScreen.start();
    EXPECT_EQ(offScreen.form->window.place(), (Place{-99999, 80000, 4935, 4935}));
}

TEST(StartDirectory, OneTheSystemCannotShowStartsAtTheProgramsDirectory) {
    // In order: a directory that is not there, an empty text, a name without a drive although
    // C:\Music exists, a drive without a directory, a path in another system's form, and a Windows
    // directory this file system lacks. Each ends at the program's directory.
    const char* cases[] = {"C:\\Gone", "", "Music", "C:", "/home/user", "c:\\windows"};
    for (const char* dir : cases) {
        SCOPED_TRACE(dir);
        Rig rig;
        rig.fs.addDir("C:\\Music");
        rig.fs.addFile("C:\\Tools\\song.mid");
        rig.fs.addFile(
            "C:\\Tools\\init.ini",
            QByteArray("\"*.mid\"\r\n\"*.txt\"\r\n0,0,4935,4935\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"") +
                dir + "\"\r\n");
        rig.start();
        EXPECT_EQ(rig.form->Drive1.drive(), "C:\\");
        EXPECT_EQ(rig.form->Dir1.path(), "C:\\Tools");
        // Drive, directory and file list must agree after the fallback; song.mid shows that the
        // list was filled from C:\Tools.
        EXPECT_EQ(rig.form->File1.entries(), QStringList{"song.mid"});
        Form_Unload(*rig.form);
        EXPECT_EQ(
            QString::fromLatin1(rig.fs.contents("C:\\Tools\\init.ini")).split("\r\n").value(6),
            "\"C:\\Tools\"");
    }
    Rig there; // a directory that is there is kept
    there.fs.addDir("C:\\Music");
    there.fs.addFile(
        "C:\\Tools\\init.ini",
        "\"*.mid\"\r\n\"*.txt\"\r\n0,0,4935,4935\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"C:\\Music\"\r\n");
    there.start();
    EXPECT_EQ(there.form->Dir1.path(), "C:\\Music");
}

// saved is both what the first close must write and what the second must write again.
// shownNextTime is the box's text in between, which differs from text where a line end was added.
struct AutoSaveCase {
    const char* name;
    QString text;
    QByteArray saved;
    QString shownNextTime;
};

TEST(AutoSave, KeepsTheTextStableAcrossRuns) {
    // Saving adds a line end when the text does not end in one, so abc grows to abc and CR LF once
    // and then stays that way, and the empty box becomes a single line end.
    const AutoSaveCase cases[] = {
        {"abc", "abc", "abc\r\n", "abc\r\n"},
        {"empty box", "", "\r\n", "\r\n"},
        {"already ends in a line end", "abc\r\n", "abc\r\n", "abc\r\n"},
        {"Japanese", QString::fromUtf8("日本語"), fixture::sjis(QString::fromUtf8("日本語\r\n")),
         QString::fromUtf8("日本語\r\n")},
        {"outside code page 932", QString::fromUtf8("naïve € 😀"),
         "\xEF\xBB\xBF" + QString::fromUtf8("naïve € 😀\r\n").toUtf8(),
         QString::fromUtf8("naïve € 😀\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig first;
        first.start();
        first.form->m_Tas->setChecked(true);
        first.form->Text1.setText(c.text);
        Form_Unload(*first.form);
        ASSERT_EQ(first.fs.contents("C:\\Tools\\temp.tmp"), c.saved);

        Rig second;
        // init.ini carries the auto-save flag over to the second run, which would otherwise start
        // with it off.
        second.fs.addFile("C:\\Tools\\init.ini", first.fs.contents("C:\\Tools\\init.ini"));
        second.fs.addFile("C:\\Tools\\temp.tmp", c.saved);
        second.start();
        EXPECT_EQ(second.form->Text1.text(), c.shownNextTime);
        Form_Unload(*second.form);
        EXPECT_EQ(second.fs.contents("C:\\Tools\\temp.tmp"), c.saved);
    }
}

TEST(AutoSave, MissingTempFileGivesAnEmptyBoxAndAnEmptyFile) {
    Rig rig;
    rig.fs.addFile("C:\\Tools\\init.ini",
                   "\"*.mid\"\r\n\"*.txt\"\r\n0,0,4935,4935\r\n\"\"\r\n\"\"\r\n\"\"\r\n"
                   "\"C:\\Tools\"\r\n1,1,1\r\n1,2,0\r\n" +
                       QByteArray("#TRUE#\r\n").repeated(16) + "#TRUE#,#TRUE#,#TRUE#\r\n");
    rig.start();
    EXPECT_TRUE(rig.form->m_Tas->checked());
    EXPECT_EQ(rig.form->Text1.text(), "");
    // Start itself has made the file, at zero bytes and before any close.
    EXPECT_TRUE(rig.fs.exists("C:\\Tools\\temp.tmp"));
    EXPECT_EQ(rig.fs.contents("C:\\Tools\\temp.tmp"), QByteArray());
}

TEST(AutoSave, SwitchedOffLeavesTheLastSavedFile) {
    Rig rig;
    rig.fs.addFile("C:\\Tools\\temp.tmp", "from before\r\n");
    rig.start();
    rig.form->Text1.setText("new text");
    // Without an init.ini auto-save is off, so closing must not touch temp.tmp even though the box
    // has new text.
    Form_Unload(*rig.form);
    EXPECT_EQ(rig.fs.contents("C:\\Tools\\temp.tmp"), QByteArray("from before\r\n"));
}

TEST(AutoSave, AReadOnlyTempFileStillLoads) {
    Rig rig;
    rig.fs.addFile("C:\\Tools\\temp.tmp", "kept\r\n");
    // Loading must not depend on being able to write, although start makes a temp.tmp that is
    // missing.
    rig.fs.unwritableDirs.insert("C:\\Tools");
    rig.form->AppDir = "C:\\Tools\\";
    LoadTextBox(*rig.form, "C:\\Tools\\temp.tmp");
    EXPECT_EQ(rig.form->Text1.text(), "kept\r\n");
}

TEST(AutoSave, ATextTooLargeForTheBoxShowsTheMessage) {
    Rig rig;
    rig.form->Text1.maxLength = 20;
    // 21 bytes could be as few as 7 characters in UTF-8, so the size alone does not show that this
    // text is one character too long.
    rig.fs.addFile("C:\\Tools\\big.txt", QByteArray(21, 'x'));
    LoadTextBox(*rig.form, "C:\\Tools\\big.txt");
    EXPECT_EQ(rig.form->Text1.text(), QString::fromUtf8("サイズが大きすぎます。"));
    // Twenty characters take at most 3 * 20 + 3 = 63 bytes, so 100 bytes can be refused by size
    // alone.
    rig.fs.addFile("C:\\Tools\\huge.txt", QByteArray(100, 'x'));
    int readsBefore = rig.fs.reads;
    LoadTextBox(*rig.form, "C:\\Tools\\huge.txt");
    EXPECT_EQ(rig.form->Text1.text(), QString::fromUtf8("サイズが大きすぎます。"));
    EXPECT_EQ(rig.fs.reads, readsBefore); // far too long: not even read
    rig.fs.addFile("C:\\Tools\\fits.txt", QByteArray(20, 'x'));
    LoadTextBox(*rig.form, "C:\\Tools\\fits.txt");
    EXPECT_EQ(rig.form->Text1.text(), QString(20, 'x'));
}

// A text that fits the box loads however many bytes its characters take: three a character in
// UTF-8 behind its mark is the most a fitting file can hold.
TEST(AutoSave, ATextThatFitsLoadsWhateverItsEncoding) {
    const QString kana = QString::fromUtf8("あ").repeated(20);
    const QString emoji = QString::fromUtf8("😀").repeated(10); // two code units each
    // The limit counts UTF-16 code units, not bytes: 20 kana are 40 bytes in page 932 and 63 in
    // UTF-8 with its mark, and 10 emoji are 20 units. Each text fills the box exactly.
    const struct {
        const char* what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"ASCII", QByteArray(20, 'x'), QString(20, 'x')},
        {"code page 932", cp932::encode(kana), kana},
        {"UTF-8", kana.toUtf8(), kana},
        {"UTF-8 behind its mark", "\xEF\xBB\xBF" + kana.toUtf8(), kana},
        {"UTF-8 outside the basic plane", "\xEF\xBB\xBF" + emoji.toUtf8(), emoji},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.form->Text1.maxLength = 20;
        rig.fs.addFile("C:\\Tools\\fits.txt", c.bytes);
        EXPECT_TRUE(LoadTextBox(*rig.form, "C:\\Tools\\fits.txt"));
        EXPECT_EQ(rig.form->Text1.text(), c.text);
    }
}

struct WriteFailure {
    const char* name;
    void (*inject)(MemoryFileSystem&);
};

TEST(Shutdown, AFailedWriteLeavesTheOldFilesAndStillCloses) {
    const WriteFailure cases[] = {
        {"unwritable directory",
         [](MemoryFileSystem& fs) { fs.unwritableDirs.insert("C:\\Tools"); }},
        {"full disk", [](MemoryFileSystem& fs) { fs.diskFull = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.fs.addFile("C:\\Tools\\init.ini",
                       "\"*.mid\"\r\n\"*.txt\"\r\n0,0,4935,4935\r\n\"\"\r\n\"\"\r\n\"\"\r\n"
                       "\"C:\\Tools\"\r\n1,1,1\r\n1,2,0\r\n" +
                           QByteArray("#TRUE#\r\n").repeated(16) + "#TRUE#,#TRUE#,#TRUE#\r\n");
        rig.fs.addFile("C:\\Tools\\temp.tmp", "old text\r\n");
        const QByteArray oldIni = rig.fs.contents("C:\\Tools\\init.ini");
        rig.start();
        rig.form->Text1.setText("new text");
        // Injected after start, so that it is the writes at closing that fail.
        c.inject(rig.fs);
        // Both names come back, init.ini first: failing on one file does not stop the attempt on
        // the next.
        EXPECT_EQ(Form_Unload(*rig.form),
                  (QStringList{"C:\\Tools\\init.ini", "C:\\Tools\\temp.tmp"}));
        EXPECT_EQ(rig.fs.contents("C:\\Tools\\init.ini"), oldIni);
        EXPECT_EQ(rig.fs.contents("C:\\Tools\\temp.tmp"), QByteArray("old text\r\n"));
    }
}

TEST(Shutdown, WrittenFilesAreNotReported) {
    Rig rig;
    rig.start();
    EXPECT_EQ(Form_Unload(*rig.form), QStringList());
    // Closing the same form again now has two files to write, and both fail.
    rig.form->m_Tas->setChecked(true);
    rig.fs.unwritableDirs.insert("C:\\Tools");
    rig.fs.addFile("C:\\Tools\\temp.tmp", "old\r\n");
    EXPECT_EQ(Form_Unload(*rig.form), (QStringList{"C:\\Tools\\init.ini", "C:\\Tools\\temp.tmp"}));
    EXPECT_EQ(unwrittenMessage("C:\\Tools\\temp.tmp"),
              QString::fromUtf8("ファイルを書き込めませんでした: C:\\Tools\\temp.tmp"));
}

// temp.tmp is read as it was written, never guessed: code page 932 texts that are also
// valid UTF-8, characters of the IBM rows, the middle dot and code page 932 that begins as
// the UTF-8 mark does come back byte for byte.
TEST(AutoSave, TempFileComesBackByteForByte) {
    // Each entry ends in CR LF, because closing adds a line end to a text without one and the
    // bytes would then differ.
    const QByteArray kept[] = {
        QByteArray("\xFA\xE0\x41\r\n"),                                     // 朗 A
        QByteArray("\xC3\xBD\x20\xCF\xB2\x20\xD0\xBD\r\n"),                 // ﾃｽ ﾏｲ ﾐｽ
        QByteArray("\x8E\x8A\x96\xDA\x81\x5B\x83\x93\x83\x5E\x81\x5B\r\n"), // 至目ーンター
        QByteArray("\x83\x8A\x81\x45\x83\x8B\r\n"),                         // リ・ル
        QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("€ and 日本\r\n").toUtf8(),
        QByteArray("\x82\r\n"), // a lone lead byte
        // A mark with no UTF-8 after it: code page 932, the mark's bytes included.
        QByteArray("\xEF\xBB\xBF\x61\x62\x63\x95\x5C\xFF\r\n"),
        QByteArray("\xEF\xBB\xBF\x82\xA0\r\n"),
    };
    for (const QByteArray& bytes : kept) {
        SCOPED_TRACE(bytes.toHex(' ').toStdString());
        Rig rig;
        rig.fs.addFile("C:\\Tools\\init.ini",
                       "\"*.mid\"\r\n\"*.txt\"\r\n0,0,4935,4935\r\n\"\"\r\n\"\"\r\n\"\"\r\n"
                       "\"C:\\Tools\"\r\n1,1,1\r\n1,2,0\r\n" +
                           QByteArray("#TRUE#\r\n").repeated(16) + "#TRUE#,#TRUE#,#TRUE#\r\n");
        rig.fs.addFile("C:\\Tools\\temp.tmp", bytes);
        rig.start();
        EXPECT_TRUE(rig.form->Text1.text().endsWith("\r\n"));
        EXPECT_EQ(Form_Unload(*rig.form), QStringList());
        EXPECT_EQ(rig.fs.contents("C:\\Tools\\temp.tmp"), bytes);
    }
}

// The host's own file system with the program placed where the test puts it.
struct PlacedFileSystem : HostFileSystem {
    QString program;
    // Only the program's place is replaced; other calls reach the real disk, which is why the
    // cases work under a temporary directory.
    QString programDirectory() const override { return program; }
};

// An installed program (PREFIX/bin beside PREFIX/share/applications/velkin.desktop) keeps its
// files where the XDG base directory rules say: XDG_CONFIG_HOME when absolute, a relative
// value ignored as if unset, else HOME/.config; without either, beside itself. A program
// that is not installed keeps them beside itself.
TEST(AppDir, FollowsTheXdgBaseDirectoryRules) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QDir(root).mkpath("prefix/bin");
    QDir(root).mkpath("prefix/share/applications");
    QDir(root).mkpath("home");
    QDir(root).mkpath("loose");
    // An empty file will do: the desktop entry marks the program as installed by being there.
    QFile entry(root + "/prefix/share/applications/velkin.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.close();
    const QString cwd = QDir::currentPath();
    // The working directory is the empty loose directory, so that a relative value resolved
    // against it would leave something there for the last check in the loop.
    ASSERT_TRUE(QDir::setCurrent(root + "/loose"));
    // A leading slash in xdg or home stands for the temporary directory, so /cfg becomes root +
    // /cfg, while relative/cfg is passed on as it is. The last row sets XDG_CONFIG_HOME but has no
    // desktop entry for its program, so the program's own directory wins.
    const struct {
        const char* program;
        const char* xdg;
        const char* home;
        QString expected;
    } cases[] = {
        {"prefix/bin", "/cfg", "/home", root + "/cfg/velkin/"},
        {"prefix/bin", "", "/home", root + "/home/.config/velkin/"},
        {"prefix/bin", "relative/cfg", "/home", root + "/home/.config/velkin/"},
        {"prefix/bin", "./cfg", "/home", root + "/home/.config/velkin/"},
        {"prefix/bin", "relative", "", root + "/prefix/bin/"},
        {"loose", "/cfg", "/home", root + "/loose/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " XDG_CONFIG_HOME=" + c.xdg + " HOME=" + c.home);
        PlacedFileSystem fs;
        fs.program = root + '/' + c.program;
        RecordingPlayer player;
        ScriptedDialogs dialogs;
        FakeLauncher launcher;
        SeededRandom random;
        FakeEnvironment env;
        const auto rooted = [&](const char* v) {
            return *v == '/' ? root + v : QString::fromUtf8(v);
        };
        env.vars["XDG_CONFIG_HOME"] = rooted(c.xdg);
        env.vars["HOME"] = *c.home ? rooted(c.home) : QString();
        RecordingOperations operations;
        Form1 form{Ports{fs, PathStyle::host(), player, dialogs, launcher, random, env},
                   operations};
        EXPECT_EQ(appDirectory(form), c.expected);
        // Nothing is made against the working directory.
        EXPECT_EQ(QDir(root + "/loose").entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList());
    }
    // The working directory belongs to the whole process, and tmp is removed when the test
    // returns, so it has to be left before then.
    QDir::setCurrent(cwd);
}

// What a close that cannot write says names the file it tried: with XDG_CONFIG_HOME
// relative, HOME/.config/velkin/init.ini (here a directory, so that no one can replace it).
TEST(AppDir, TheUnwrittenMessageNamesTheFileTried) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QDir(root).mkpath("prefix/bin");
    QDir(root).mkpath("prefix/share/applications");
    // mkpath makes a directory named init.ini, so writing a file of that name fails whatever the
    // user's permissions.
    QDir(root).mkpath("home/.config/velkin/init.ini");
    QFile entry(root + "/prefix/share/applications/velkin.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.close();
    PlacedFileSystem fs;
    fs.program = root + "/prefix/bin";
    RecordingPlayer player;
    ScriptedDialogs dialogs;
    FakeLauncher launcher;
    SeededRandom random;
    FakeEnvironment env;
    env.vars["XDG_CONFIG_HOME"] = "cfg";
    env.vars["HOME"] = root + "/home";
    WiredForm wired{Ports{fs, PathStyle::host(), player, dialogs, launcher, random, env}};
    Form1& form = wired.form;
    Form_Load(form);
    EXPECT_EQ(form.AppDir, root + "/home/.config/velkin/");
    // Auto-save is off by default, so init.ini is the only name returned.
    EXPECT_EQ(Form_Unload(form), QStringList{root + "/home/.config/velkin/init.ini"});
    // Closing a second time fails the same way, and value(0) takes the one name it returns.
    EXPECT_EQ(unwrittenMessage(Form_Unload(form).value(0)),
              QString(kUnwrittenText) + root + "/home/.config/velkin/init.ini");
}

} // namespace
