#include "autosave.h"
#include "cp932.h"
#include "fakes.h"
#include "fixtures.h"
#include "settings.h"
#include "startup.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

constexpr int kInterval = 40;
const QString kIni = "C:\\Tools\\init.ini";
const QString kTemp = "C:\\Tools\\temp.tmp";

QByteArray iniWith(bool textAutoSave) {
    return "\"*.mid\"\r\n\"*.txt\"\r\n0,0,4935,4935\r\n\"\"\r\n\"\"\r\n\"\"\r\n"
           "\"C:\\Tools\"\r\n1,1,1\r\n1,2,0\r\n" +
           QByteArray("#TRUE#\r\n").repeated(16) +
           (textAutoSave ? "#TRUE#,#TRUE#,#TRUE#\r\n" : "#TRUE#,#FALSE#,#TRUE#\r\n");
}

void runFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs events until cond holds, for at most a generous deadline.
bool eventually(const std::function<bool()>& cond) {
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return cond();
}

class Saving : public ::testing::Test {
protected:
    Rig rig;
    Form1& f = *rig.form;
    AutoSave* save = nullptr;
    void start(bool textAutoSave, const QByteArray& temp = "old text\r\n") {
        rig.fs.addFile(kIni, iniWith(textAutoSave));
        rig.fs.addFile(kTemp, temp);
        rig.start();
        save = &rig.wired->startAutoSave(kInterval);
    }
    QByteArray iniNow() { return cp932::encodeText(settingsContent(f)); }
};

// Typing reaches temp.tmp in its format, one final line end, and the box keeps its text.
TEST_F(Saving, TypedTextIsWrittenShortlyAfter) {
    start(true);
    const int before = rig.fs.writes;
    runFor(3 * kInterval);
    EXPECT_EQ(rig.fs.writes, before) << "nothing changed since start-up";
    const struct {
        QString typed;
        QByteArray saved;
    } cases[] = {
        {"typed", "typed\r\n"},
        {"typed\r\n", "typed\r\n"},
        {QString::fromUtf8("日本語"), fixture::sjis(QString::fromUtf8("日本語\r\n"))},
        {"", "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        f.Text1.userEdited(c.typed);
        EXPECT_TRUE(eventually([&] { return rig.fs.contents(kTemp) == c.saved; }));
        EXPECT_EQ(f.Text1.text(), c.typed);
    }
    EXPECT_EQ(rig.fs.contents(kIni), iniWith(true)) << "no setting changed";
}

// Each setting init.ini keeps, changed during the run, is written there the way shut-down
// writes it; a change undone within the interval writes nothing.
TEST_F(Saving, ChangedSettingsAreWritten) {
    const struct {
        const char* name;
        std::function<void(Form1&)> change;
    } cases[] = {
        {"repeat", [](Form1& form) { form.ToggleRepeat(); }},
        {"bookmark", [](Form1& form) { form.setBookmark(2, "D:\\Songs"); }},
        {"view mode",
         [](Form1& form) {
             form.ViewState.Layout = 2;
             form.mirrorCounters();
         }},
        {"button hidden", [](Form1& form) { form.TB.button(5).setVisible(false); }},
        {"toolbar hidden", [](Form1& form) { form.TB.setVisible(false); }},
        {"window moved",
         [](Form1& form) {
             form.window.placeReported({300, 450, 4935, 6000});
         }},
        {"directory", [](Form1& form) { form.Dir1.setPath("C:\\"); }},
        {"text auto-save", [](Form1& form) { form.m_Tas->setChecked(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig one;
        one.fs.addFile(kIni, iniWith(false));
        one.start();
        one.wired->startAutoSave(kInterval);
        c.change(*one.form);
        const QByteArray want = cp932::encodeText(settingsContent(*one.form));
        ASSERT_NE(want, iniWith(false));
        EXPECT_TRUE(eventually([&] { return one.fs.contents(kIni) == want; }));
    }
    start(false);
    const int before = rig.fs.writes;
    f.ToggleRepeat();
    f.ToggleRepeat();
    runFor(3 * kInterval);
    EXPECT_EQ(rig.fs.writes, before);
}

// Typing without a pause is saved while it goes on, never more often than once an interval.
TEST_F(Saving, SteadyTypingIsWrittenAtMostOnceAnInterval) {
    start(true);
    const int before = rig.fs.writes;
    QElapsedTimer t;
    t.start();
    QString text;
    while (t.elapsed() < 10 * kInterval) {
        text += 'x';
        f.Text1.userEdited(text);
        runFor(5);
    }
    const qint64 elapsed = t.elapsed();
    const int writes = rig.fs.writes - before;
    EXPECT_GE(writes, 3) << "saved only once the typing stopped";
    EXPECT_LE(writes, elapsed / kInterval + 1);
    EXPECT_TRUE(eventually([&] { return rig.fs.contents(kTemp) == (text + "\r\n").toLatin1(); }));
}

// Holds every write of temp.tmp on the writing thread until opened.
struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> held = 0;
    explicit Gate(MemoryFileSystem& fs) {
        fs.beforeWrite = [this](const QString& path) {
            if (path != kTemp)
                return;
            ++held;
            std::unique_lock l(lock);
            opened.wait(l, [this] { return open; });
        };
    }
    void release() {
        {
            const std::lock_guard l(lock);
            open = true;
        }
        opened.notify_all();
    }
};

// temp.tmp is written on a thread of its own: the window's events go on while a write is
// held, and a text saved while an older one waits replaces it unwritten.
TEST_F(Saving, ANewerTextReplacesOneWaitingToBeWritten) {
    start(true);
    Gate gate(rig.fs);
    const int before = rig.fs.writes;
    f.Text1.userEdited("first");
    ASSERT_TRUE(eventually([&] { return gate.held == 1; }));
    f.Text1.userEdited("second");
    runFor(3 * kInterval);
    f.Text1.userEdited("third");
    runFor(3 * kInterval);
    EXPECT_EQ(rig.fs.contents(kTemp), QByteArray("old text\r\n")) << "all held";
    gate.release();
    EXPECT_TRUE(eventually([&] { return rig.fs.contents(kTemp) == "third\r\n"; }));
    rig.wired->endAutoSave(); // its thread ends
    EXPECT_EQ(gate.held, 2) << "the second text is never written";
    EXPECT_EQ(rig.fs.writes - before, 2);
}

// The close, and the writes of a lost display, wait for the write under way and write the
// last text after it, so an older text never lands last.
TEST_F(Saving, TheLastTextIsWrittenAfterTheWriteUnderWay) {
    for (const bool lostDisplay : {false, true}) {
        SCOPED_TRACE(lostDisplay ? "lost display" : "close");
        Rig one;
        one.fs.addFile(kIni, iniWith(true));
        one.fs.addFile(kTemp, "old text\r\n");
        one.start();
        AutoSave* s = &one.wired->startAutoSave(kInterval);
        Gate gate(one.fs);
        one.form->Text1.userEdited("older");
        ASSERT_TRUE(eventually([&] { return gate.held == 1; }));
        one.form->Text1.userEdited("newest");
        // Opened only once the close is waiting for it.
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gate.release();
        });
        const QStringList unwritten = lostDisplay ? s->writeNow() : Form_Unload(*one.form);
        opener.join();
        one.wired->endAutoSave();
        EXPECT_EQ(unwritten, QStringList());
        EXPECT_EQ(one.fs.contents(kTemp), QByteArray("newest\r\n"));
    }
}

// A text whose write failed is written with the next change, whatever changed.
TEST_F(Saving, AFailedWriteIsTriedAgainWithTheNextChange) {
    start(true);
    std::atomic<int> attempts = 0;
    rig.fs.beforeWrite = [&](const QString& path) { attempts += path == kTemp; };
    rig.fs.diskFull = true;
    f.Text1.userEdited("kept for later");
    ASSERT_TRUE(eventually([&] { return attempts == 1; }));
    runFor(3 * kInterval);
    EXPECT_EQ(rig.fs.contents(kTemp), QByteArray("old text\r\n"));
    rig.fs.diskFull = false;
    f.ToggleRepeat(); // init.ini's change alone
    EXPECT_TRUE(eventually([&] { return rig.fs.contents(kTemp) == "kept for later\r\n"; }));
}

// With text auto-save off temp.tmp is never touched; switched off during the run, it keeps the
// last text saved while it was on (shut-down then leaves it as well).
TEST_F(Saving, TempFileOnlyWhileTextAutoSaveIsOn) {
    start(false);
    f.Text1.userEdited("not saved");
    runFor(3 * kInterval);
    EXPECT_EQ(rig.fs.contents(kTemp), QByteArray("old text\r\n"));

    f.m_Tas->setChecked(true);
    EXPECT_TRUE(eventually([&] { return rig.fs.contents(kTemp) == "not saved\r\n"; }));
    f.Text1.userEdited("saved while on");
    EXPECT_TRUE(eventually([&] { return rig.fs.contents(kTemp) == "saved while on\r\n"; }));
    f.m_Tas->setChecked(false);
    f.Text1.userEdited("typed after it went off");
    runFor(3 * kInterval);
    EXPECT_EQ(Form_Unload(f), QStringList());
    EXPECT_EQ(rig.fs.contents(kTemp), QByteArray("saved while on\r\n"));
}

// A temp.tmp too large to load is neither loaded, written while running nor at the close;
// text typed over the message is said as not written.
TEST_F(Saving, ATempFileTooLargeToLoadIsKept) {
    f.Text1.maxLength = 12; // the message fits, the file does not
    const QByteArray big = "0123456789 too long\r\n";
    start(true, big);
    EXPECT_EQ(f.Text1.text(), QString(kTooLargeText));
    EXPECT_TRUE(f.TempKept);
    f.ToggleRepeat(); // init.ini is still saved
    EXPECT_TRUE(eventually([&] { return rig.fs.contents(kIni) == iniNow(); }));
    EXPECT_EQ(Form_Unload(f), QStringList());
    EXPECT_EQ(rig.fs.contents(kTemp), big);

    Rig typed;
    typed.form->Text1.maxLength = 12; // the message fits, the file does not
    typed.fs.addFile(kIni, iniWith(true));
    typed.fs.addFile(kTemp, big);
    typed.start();
    AutoSave& s = typed.wired->startAutoSave(kInterval);
    typed.form->Text1.userEdited("new");
    runFor(3 * kInterval);
    EXPECT_EQ(typed.fs.contents(kTemp), big);
    EXPECT_EQ(s.writeNow(), QStringList{kTemp});
    EXPECT_EQ(typed.fs.contents(kTemp), big);
}

// The writes of a lost display: both files from the models, the box left as it is, and nothing
// once shut-down has run. A file that cannot be written is named.
TEST_F(Saving, WritesNowUnlessShutDownRan) {
    start(true);
    f.Text1.userEdited("last words\r\n");
    f.ToggleRepeat();
    EXPECT_EQ(save->writeNow(), QStringList());
    EXPECT_EQ(rig.fs.contents(kTemp), QByteArray("last words\r\n"));
    EXPECT_EQ(rig.fs.contents(kIni), iniNow());
    EXPECT_EQ(f.Text1.text(), "last words\r\n");
    EXPECT_TRUE(save->stopped());

    Rig closed;
    closed.fs.addFile(kIni, iniWith(true));
    closed.start();
    AutoSave& s = closed.wired->startAutoSave(kInterval);
    Form_Unload(*closed.form);
    EXPECT_TRUE(s.stopped());
    const int writes = closed.fs.writes;
    closed.form->Text1.userEdited("after the close");
    runFor(3 * kInterval);
    EXPECT_EQ(s.writeNow(), QStringList());
    EXPECT_EQ(closed.fs.writes, writes);

    Rig unwritable;
    unwritable.fs.addFile(kIni, iniWith(true));
    unwritable.start();
    AutoSave& u = unwritable.wired->startAutoSave(kInterval);
    unwritable.fs.unwritableDirs.insert("C:\\Tools");
    EXPECT_EQ(u.writeNow(), (QStringList{kIni, kTemp}));
}

} // namespace
