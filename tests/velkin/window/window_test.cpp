// The real window on the offscreen platform: clicks, keys and drops reach the handlers.
#include "accessibletree.h"
#include "caretrest.h"
#include "fakes.h"
#include "fixtures.h"
#include "gstplayer.h"
#include "hostfilesystem.h"
#include "hostnames.h"
#include "mainwindow.h"
#include "navigation.h"
#include "startup.h"
#include "views.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

#include <functional>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Window : ::testing::Test {
    Rig rig;
    Form1& f = *rig.form;
    GstPlayer pane;
    std::unique_ptr<MainWindow> w;

    void SetUp() override {
        rig.fs.addFile("C:\\Tools\\0notes.txt", "notes");
        rig.fs.addFile("C:\\Tools\\a.mid", QByteArray(300, 'm'));
        rig.fs.addFile("C:\\Tools\\b.mid",
                       fixture::midiHead({{30, fixture::metaEvent(3, "Bee")}}, 300));
        w = std::make_unique<MainWindow>(f, pane);
        Form_Load(f);
        w->applyWindowPlace();
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
    template <class T> T* child(const char* name) { return w->findChild<T*>(name); }
};

TEST_F(Window, ShowsEveryControl) {
    EXPECT_EQ(w->windowTitle(), "Velkin.");
    for (const char* name : {"Label1", "Text1", "File1", "Drive1", "Dir1", "MP", "TB"})
        EXPECT_NE(w->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(child<QListView>("File1")->model()->rowCount(), 3);
    EXPECT_FALSE(w->windowIcon().isNull());
}

TEST_F(Window, EveryToolbarButtonAndItsMirrorRunTheSameCommand) {
    struct Case {
        int button;
        MenuItem* mirror;
        std::function<double()> state;
    };
    const Case cases[] = {
        {10, f.m_inf, [&] { return double(f.repeat()); }},
        {12, f.m_dirbox, [&] { return f.ViewState.Dir; }},
        {13, f.m_Textbox, [&] { return f.ViewState.Text; }},
        {14, f.m_titl, [&] { return f.ViewState.Label; }},
        {15, f.m_mp, [&] { return f.ViewState.MP; }},
        {16, f.m_lay, [&] { return f.ViewState.Layout; }},
        {7, f.m_exp, [&] { return double(rig.launcher.started.size()); }},
        {8, f.m_compane, [&] { return double(rig.launcher.started.size()); }},
        {1, f.m_pj[0], [&] { return double(rig.dialogs.asked.size()); }},
        {2, f.m_pj[1], [&] { return double(rig.dialogs.asked.size()); }},
        {3, f.m_pj[2], [&] { return double(rig.dialogs.asked.size()); }},
    };
    rig.launcher.installed = {"pavucontrol"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const double before = c.state();
        QWidget* button = w->toolbar()->widgetForAction(w->buttonAction(c.button));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        const double afterButton = c.state();
        EXPECT_NE(afterButton, before);
        QAction* a = w->menuAction(c.mirror);
        ASSERT_NE(a, nullptr);
        a->trigger();
        EXPECT_NE(c.state(), afterButton);
    }
    EXPECT_EQ(w->buttonAction(10)->isChecked(), f.TB.button("Infi")->pressed() == 1);
    EXPECT_EQ(w->menuAction(f.m_inf)->isChecked(), f.m_inf->checked());
}

TEST_F(Window, FindButtonSearchesTheTextBox) {
    f.FindText = "needle";
    f.Text1.setText("hay needle hay");
    w->buttonAction(5)->trigger();
    EXPECT_EQ(f.Text1.selStart(), 4);
    EXPECT_EQ(child<QPlainTextEdit>("Text1")->textCursor().selectedText(), "needle");
}

TEST_F(Window, TypedTextKeepsCrLfPositions) {
    auto* edit = child<QPlainTextEdit>("Text1");
    edit->setFocus();
    QTest::keyClicks(edit, "ab");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "cd");
    EXPECT_EQ(f.Text1.text(), "ab\r\ncd");
    QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(f.Text1.selStart(), 5);
    EXPECT_EQ(f.Text1.selLength(), 1);
    f.FindText = "cd";
    QTest::keyClick(edit, Qt::Key_F3);
    EXPECT_EQ(f.Text1.selStart(), 4);
    EXPECT_EQ(edit->textCursor().selectedText(), "cd");
}

// F3 starts at the caret whatever the text's line ends: each break is as many characters
// of the text box as the text has (CR LF two, LF or CR one).
TEST_F(Window, F3StartsAtTheCaretInEveryLineEndStyle) {
    auto* edit = child<QPlainTextEdit>("Text1");
    for (const QString& br : {QString("\r\n"), QString("\n"), QString("\r")}) {
        SCOPED_TRACE(QString(br).replace('\r', "CR").replace('\n', "LF").toStdString());
        const QString text = "one" + br + "needle two" + br + "three" + br + "needle four";
        f.Text1.setText(text);
        f.FindText = "needle";
        edit->setFocus();
        QTextCursor c = edit->textCursor();
        c.setPosition(int(QString("one\nneedle two\nthree\n").size())); // start of line 4
        edit->setTextCursor(c);
        EXPECT_EQ(f.Text1.selStart(), text.lastIndexOf("needle"));
        QTest::keyClick(edit, Qt::Key_F3);
        EXPECT_EQ(f.Text1.selStart(), text.lastIndexOf("needle"));
        EXPECT_EQ(edit->textCursor().selectionStart(), c.position());
        EXPECT_EQ(edit->textCursor().selectedText(), "needle");
        // Typing keeps the line ends of the rest of the text.
        QTest::keyClicks(edit, "x");
        EXPECT_EQ(f.Text1.text(), "one" + br + "needle two" + br + "three" + br + "x four");
    }
}

// Closed by the user with a full disk: one message box names the files that could not be
// written, and the window closes all the same.
TEST_F(Window, AFailedWriteAtTheCloseIsSaid) {
    f.m_Tas->setChecked(true);
    rig.fs.diskFull = true;
    EXPECT_TRUE(w->close());
    ASSERT_EQ(rig.dialogs.messages.size(), 1u);
    const auto& m = rig.dialogs.messages[0];
    EXPECT_EQ(m.caption, "Velkin.");
    EXPECT_EQ(m.buttons, Dialogs::Buttons::Ok);
    EXPECT_EQ(m.text, unwrittenMessage("C:\\Tools\\init.ini") + "\r\n" +
                          unwrittenMessage("C:\\Tools\\temp.tmp"));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Window, AWrittenCloseSaysNothing) {
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(rig.dialogs.messages.empty());
    EXPECT_TRUE(rig.fs.exists("C:\\Tools\\init.ini"));
}

// Random edits through the widget (typing, breaks, deletion, pasted CR LF text, undo) over
// texts of every break style: after each, Text1's text shows as the whole document does, a
// text of one break style keeps one, and the selection stands where the widget's does.
TEST_F(Window, Text1FollowsEveryEditOfTheWidget) {
    auto* edit = child<QPlainTextEdit>("Text1");
    edit->setFocus();
    QRandomGenerator rng(31);
    auto viewOf = [](const QString& s) {
        return QString(s).replace("\r\n", "\n").replace('\r', '\n');
    };
    auto textPos = [](const QString& s, int view) {
        qsizetype i = 0;
        for (int v = 0; v < view && i < s.size(); ++v)
            i += s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
        return int(i);
    };
    const QString starts[] = {"", "one\r\ntwo\r\n\r\nthree", "a\nb\n", "a\rb\nc\r\nd\r"};
    for (const QString& start : starts) {
        SCOPED_TRACE(viewOf(start).toStdString());
        f.Text1.setText(start);
        const bool pairs = !start.contains('\n') || start.count('\n') == start.count("\r\n");
        const bool lf = !start.contains('\r') && start.contains('\n');
        for (int step = 0; step < 60; ++step) {
            QTextCursor c = edit->textCursor();
            const int length = edit->document()->characterCount() - 1;
            const int at = rng.bounded(length + 1);
            c.setPosition(at);
            c.setPosition(at + rng.bounded(std::min(length - at, 4) + 1), QTextCursor::KeepAnchor);
            edit->setTextCursor(c);
            const int op = rng.bounded(6);
            SCOPED_TRACE(op);
            switch (op) {
            case 0:
                QTest::keyClicks(edit, "xy");
                break;
            case 1:
                QTest::keyClick(edit, Qt::Key_Return);
                break;
            case 2:
                QTest::keyClick(edit, rng.bounded(2) ? Qt::Key_Backspace : Qt::Key_Delete);
                break;
            case 3:
                edit->insertPlainText(QString::fromUtf8("貼\r\nり\r\n"));
                break;
            case 4:
                edit->undo();
                QCoreApplication::processEvents(); // its caret, after the step
                break;
            default:
                QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
                break;
            }
            const QString doc = edit->toPlainText();
            const QString& text = f.Text1.text();
            ASSERT_EQ(viewOf(text), doc) << step;
            if (pairs) {
                ASSERT_EQ(text, QString(doc).replace("\n", "\r\n")) << step;
            }
            if (lf) { // LF while the text has one, then CR LF as in an empty text
                ASSERT_TRUE(text == doc || text == QString(doc).replace("\n", "\r\n")) << step;
            }
            const QTextCursor now = edit->textCursor();
            ASSERT_EQ(f.Text1.selStart(), textPos(text, now.selectionStart())) << step;
            ASSERT_EQ(f.Text1.selStart() + f.Text1.selLength(), textPos(text, now.selectionEnd()));
        }
    }
}

// The caret stops blinking a while after the last key (no wake-ups while nobody types), blinks
// again at the next key or click, and the application's blinking is back once the box loses
// the focus.
TEST(CaretRest, BlinkingStopsAfterTheLastInputAndComesBack) {
    QWidget top;
    auto* edit = new QPlainTextEdit(&top);
    auto* other = new QPlainTextEdit(&top);
    other->move(0, 120);
    auto* rest = new CaretRest(edit, 30);
    top.show();
    QApplication::setActiveWindow(&top);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flash = hints->cursorFlashTime();
    ASSERT_GT(flash, 0);
    const struct {
        const char* what;
        std::function<void()> input;
    } wakes[] = {
        {"a key", [&] { QTest::keyClick(edit, Qt::Key_A); }},
        {"a click", [&] { QTest::mouseClick(edit->viewport(), Qt::LeftButton); }},
    };
    edit->setFocus();
    for (const auto& w : wakes) {
        SCOPED_TRACE(w.what);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rest->resting(); }, 5000));
        EXPECT_EQ(hints->cursorFlashTime(), 0);
        w.input();
        EXPECT_FALSE(rest->resting());
        EXPECT_EQ(hints->cursorFlashTime(), flash);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return rest->resting(); }, 5000));
    // At rest the caret is not drawn again; awake, it blinks.
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            count += e->type() == QEvent::Paint;
            return false;
        }
    } paints;
    edit->viewport()->installEventFilter(&paints);
    QTest::qWait(50); // the caret shown once for good
    paints.count = 0;
    QTest::qWait(flash + 100);
    EXPECT_EQ(paints.count, 0);
    QTest::keyClick(edit, Qt::Key_Left);
    paints.count = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, flash + 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rest->resting(); }, 5000));
    other->setFocus();
    EXPECT_FALSE(rest->resting());
    EXPECT_EQ(hints->cursorFlashTime(), flash);
    QTest::qWait(100);
    EXPECT_FALSE(rest->resting()) << "no rest while the box has no focus";
}

// The toolkit's pixmap cache trims itself 30 s after each new entry, waking an idle or
// minimized window: the window draws without it, so nothing it paints starts that timer.
TEST_F(Window, PaintingKeepsNothingForTheToolkitToTrim) {
    ASSERT_FALSE(w->grab().isNull());
    QPixmap probe(8, 8);
    probe.fill(Qt::red);
    EXPECT_FALSE(QPixmapCache::insert("probe", probe));
    EXPECT_FALSE(QPixmapCache::insert(probe).isValid());
    QPixmap found;
    EXPECT_FALSE(QPixmapCache::find("probe", &found));
}

TEST_F(Window, ShortcutsReachTheirCommands) {
    QTest::keyClick(w.get(), Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(f.ViewState.Dir, 0);
    QTest::keyClick(w.get(), Qt::Key_F9, Qt::ControlModifier);
    EXPECT_EQ(f.ViewState.Layout, 1);
}

TEST_F(Window, HidingAButtonThroughItsMenuEntry) {
    w->menuAction(f.m_tbvc[5])->trigger();
    EXPECT_FALSE(w->buttonAction(5)->isVisible());
    EXPECT_FALSE(w->menuAction(f.m_tbvc[5])->isChecked());
}

TEST_F(Window, FileListSelectionClassifiesAndKeysReachTheHandler) {
    auto* list = child<QListView>("File1");
    list->setFocus();
    list->setCurrentIndex(list->model()->index(2, 0));
    EXPECT_EQ(f.SelPath, "C:\\Tools\\b.mid");
    EXPECT_EQ(child<QLabel>("Label1")->text(), "Bee (b.mid)");
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(rig.player.loaded, "C:\\Tools\\b.mid");
    EXPECT_EQ(w->windowTitle(), "Velkin. - b");
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(rig.player.calls.last(), "pause");
    rig.dialogs.answers.push_back(Dialogs::Answer::No);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(rig.dialogs.messages.size(), 1u);
}

// The mark before a code page 932 name's text takes no room where names are drawn: the
// file list, the directory list and the title label.
TEST_F(Window, TheCodePageMarkDrawsAsNothing) {
    const QString name = QString::fromUtf8("表ｱﾝ.mid");
    const QString marked = QChar(hostnames::kCodePageMark) + name;
    for (const char* view : {"File1", "Dir1", "Label1"}) {
        const QFontMetrics m(w->findChild<QWidget*>(view)->font());
        EXPECT_EQ(m.horizontalAdvance(marked), m.horizontalAdvance(name)) << view;
        EXPECT_EQ(m.boundingRect(marked).width(), m.boundingRect(name).width()) << view;
    }
}

// As a screen reader reads the window: a frame, every control named, the toolbar's commands
// push buttons and its one switch (Repeat) a check button, the player's transport named.
TEST_F(Window, EveryControlHasANameAndTheRoleItActsAs) {
    using accessibletree::Node;
    const std::vector<Node> nodes = accessibletree::read(w.get());
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes.front().role, QAccessible::Window);
    accessibletree::expectEveryControlNamed(nodes);
    accessibletree::expectRole(nodes, QAccessible::PushButton,
                               {"Path1", "Path3", "Search", "Explorer", "Control panel",
                                "Drive & Dir Box Visible", "TextBox", "Title Label", "Media",
                                "Layout", "Play / Pause", "Stop"});
    accessibletree::expectRole(nodes, QAccessible::CheckBox, {"Repeat"});
    accessibletree::expectRole(nodes, QAccessible::Slider, {QString::fromUtf8("再生位置")});
    accessibletree::expectRole(nodes, QAccessible::EditableText, {QString::fromUtf8("テキスト")});
    accessibletree::expectRole(nodes, QAccessible::List,
                               {QString::fromUtf8("ファイル"), QString::fromUtf8("フォルダー")});
    int checkBoxes = 0, drives = 0;
    for (const Node& n : nodes) {
        checkBoxes += n.role == QAccessible::CheckBox;
        // A drop-down list is named here by its current entry, as Qt names one on Linux.
        if (n.objectName == "Drive1" && n.role == QAccessible::ComboBox)
            drives += n.name == f.Drive1.drive();
    }
    EXPECT_EQ(drives, 1);
    EXPECT_EQ(checkBoxes, 1);

    // A bookmark's button keeps its name; its path is what it says beside it. Too narrow
    // for every button, the bar's button for the rest is named too.
    f.setBookmark(2, "C:\\Songs");
    w->resize(120, w->height());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* more = w->toolbar()->findChild<QWidget*>("qt_toolbar_ext_button");
        return more && more->isVisible();
    }));
    const std::vector<Node> narrow = accessibletree::read(w.get());
    EXPECT_NE(accessibletree::named(narrow, "Path2"), nullptr);
    for (const Node& n : narrow)
        if (accessibletree::isControl(n.role)) {
            EXPECT_FALSE(n.name.trimmed().isEmpty()) << "narrow: role " << int(n.role);
        }
}

// Tab and Shift+Tab leave the text box as in a Windows multi-line box, Ctrl+Tab types a
// tab into it; F10 opens the menu bar.
TEST_F(Window, TabLeavesTheTextBoxAndF10OpensTheMenu) {
    auto* edit = child<QPlainTextEdit>("Text1");
    f.Text1.setText("ab");
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } leaving[] = {{Qt::Key_Tab, Qt::NoModifier},
                   {Qt::Key_Tab, Qt::ShiftModifier},
                   {Qt::Key_Backtab, Qt::ShiftModifier}}; // Shift+Tab as X delivers it
    for (const auto& k : leaving) {
        SCOPED_TRACE(int(k.key));
        edit->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
        QTest::keyClick(edit, k.key, k.modifiers);
        EXPECT_FALSE(edit->hasFocus());
        EXPECT_EQ(f.Text1.text(), "ab");
    }
    edit->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    f.Text1.setSelection(1, 0);
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(f.Text1.text(), "a\tb");

    ASSERT_EQ(w->menuBar()->activeAction(), nullptr);
    QTest::keyClick(edit, Qt::Key_F10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->menuBar()->activeAction() != nullptr; }));
    EXPECT_EQ(w->menuBar()->activeAction()->text(), "Menu");
    EXPECT_EQ(f.Text1.text(), "a\tb");
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr; }));
    w->menuBar()->setActiveAction(nullptr);

    // Alt pressed and let go alone takes the keyboard to the menu bar.
    edit->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    QTest::keyPress(edit, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(edit, Qt::Key_Alt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->menuBar()->activeAction() != nullptr; }, 1000));
}

TEST_F(Window, AClickBelowTheLastEntryWithNothingSelectedDoesNothing) {
    auto* list = child<QListView>("File1");
    list->setFocus(Qt::TabFocusReason); // the view makes its first entry current, unselected
    ASSERT_EQ(f.File1.entries().first(), "0notes.txt");
    const QRect last = list->visualRect(list->model()->index(2, 0));
    ASSERT_LT(last.bottom() + 10, list->viewport()->height());
    const QPoint below(last.left() + 5, last.bottom() + 8);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(f.File1.selectedIndex(), -1);
    EXPECT_EQ(f.SelPath, "");
    EXPECT_EQ(f.Text1.text(), ""); // the text file first in the list stays unopened
    EXPECT_EQ(rig.player.loaded, "");
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(f.Text1.text(), "");

    // Once an entry is chosen, a double-click below the last one opens it, as Enter does.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(f.SelPath, "C:\\Tools\\a.mid");
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(rig.player.loaded, "C:\\Tools\\a.mid");
}

// The list has no selection of its own: whatever a gesture does to the view, it shows the entry
// File1 holds, and a gesture that cannot select leaves File1 as it was.
TEST_F(Window, TheFileListShowsFile1sSelectionAfterEveryGesture) {
    auto* list = child<QListView>("File1");
    list->setFocus();
    auto rowOf = [&](int row) { return list->visualRect(list->model()->index(row, 0)).center(); };
    auto shown = [&] {
        QList<int> rows;
        for (const QModelIndex& i : list->selectionModel()->selectedIndexes())
            rows.append(i.row());
        return rows;
    };
    struct Step {
        const char* what;
        std::function<void()> gesture;
        int selected;
    };
    const Step steps[] = {
        {"click", [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowOf(1)); }, 1},
        {"ctrl+click on the selected entry",
         [&] {
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowOf(1));
         },
         1},
        {"ctrl+click on another entry",
         [&] {
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowOf(2));
         },
         2},
        {"ctrl+space on the selected entry",
         [&] { QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier); }, 2},
        {"ctrl+click twice",
         [&] {
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowOf(2));
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowOf(2));
         },
         2},
        {"the view's selection cleared directly", [&] { list->clearSelection(); }, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.gesture();
        EXPECT_EQ(f.File1.selectedIndex(), s.selected);
        EXPECT_EQ(shown(), QList<int>{s.selected});
        EXPECT_EQ(list->currentIndex().row(), s.selected);
    }
    EXPECT_EQ(f.SelPath, "C:\\Tools\\b.mid");
}

// The same for the directory list: a Ctrl+click that only deselects leaves Dir1's entry shown.
TEST_F(Window, TheDirListShowsDir1sEntryAfterACtrlClick) {
    auto* list = child<QListWidget>("Dir1");
    ASSERT_GE(list->count(), 2);
    const int held = f.Dir1.highlighted();
    ASSERT_GE(held, 0);
    const QPoint at = list->visualItemRect(list->item(held)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    EXPECT_EQ(f.Dir1.highlighted(), held);
    EXPECT_EQ(list->currentRow(), held);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->row(list->selectedItems().first()), held);
    // Arrow keys still move the entry, the model first.
    const int other = held == 0 ? 1 : held - 1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(other)).center());
    EXPECT_EQ(f.Dir1.highlighted(), other);
    QTest::keyClick(list, held > other ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_EQ(f.Dir1.highlighted(), held);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->row(list->selectedItems().first()), held);
}

TEST_F(Window, ButtonsWithoutATooltipShowNone) {
    f.ViewState.Path2 = "C:\\Songs";
    f.TB.button("Path2")->setTooltip("C:\\Songs");
    struct Case {
        const char* key;
        QString shown;
    };
    const Case cases[] = {{"Find", ""},
                          {"Path1", ""},
                          {"Path3", ""},
                          {"Path2", "C:\\Songs"},
                          {"Expl", "Explorer"},
                          {"Infi", "Repeat"},
                          {"Dir", "Drive & Dir Box Visible"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        QToolTip::hideText();
        QWidget* button =
            w->toolbar()->widgetForAction(w->buttonAction(f.TB.button(c.key)->index()));
        ASSERT_NE(button, nullptr);
        const QPoint at = button->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, button->mapToGlobal(at));
        QApplication::sendEvent(button, &help);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.shown);
    }
    QToolTip::hideText();
}

TEST_F(Window, TheTitleLabelFitsOneLineAtItsLowestHeight) {
    auto* label = child<QLabel>("Label1");
    f.Label1.setCaption(QString::fromUtf8("gjpqy 漢字の題名"));
    ASSERT_EQ(f.ViewState.Label, 1);
    EXPECT_EQ(label->height(), 15); // 230 twips
    EXPECT_EQ(label->font().pointSize(), 9);
    EXPECT_GE(label->contentsRect().height(), label->fontMetrics().height());
    // Drawn taller, the same line leaves no visible ink below where the short label's
    // content ends: nothing of it was cut off. (The faintest edge of a kanji's antialiasing
    // may fall there; it is not seen.)
    const int contentBottom = label->contentsRect().bottom();
    label->resize(label->width(), 60);
    const QImage tall = label->grab().toImage();
    const QRect area = label->contentsRect();
    const int blank = qGray(tall.pixel(area.right() - 1, area.bottom() - 1));
    int inkAbove = 0, inkBelow = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (std::abs(qGray(tall.pixel(x, y)) - blank) > 24)
                ++(y > contentBottom ? inkBelow : inkAbove);
    EXPECT_GT(inkAbove, 0);
    EXPECT_EQ(inkBelow, 0);
}

TEST_F(Window, DropsOnTheLabelOpenTheLastFile) {
    auto* label = child<QLabel>("Label1");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/nowhere/x.mid")});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the widget: the application only routes drops of a real drag.
    static_cast<QObject*>(label)->event(&drop);
    EXPECT_EQ(rig.dialogs.beeps, 2); // not on this file system: two beeps, nothing opens
}

// What a viewport's drop reaches in a real drag: the scroll area's handler of its events.
struct ScrollArea : QAbstractScrollArea {
    using QAbstractScrollArea::viewportEvent;
};

// Files dropped anywhere on the window (its panes, or between them) open the last of them: a
// missing one is said with two beeps, once however many are dropped.
TEST_F(Window, DropsAnywhereOnTheWindowOpenTheLastFile) {
    const char* targets[] = {nullptr, "Label1", "Text1", "File1", "Dir1", "Drive1"};
    for (const char* name : targets) {
        SCOPED_TRACE(name ? name : "the window");
        QWidget* target = name ? child<QWidget>(name) : w.get();
        ASSERT_NE(target, nullptr);
        for (int files : {1, 3}) {
            QMimeData mime;
            QList<QUrl> urls;
            for (int i = 0; i < files; ++i)
                urls << QUrl::fromLocalFile(QString("/nowhere/%1.mid").arg(i));
            mime.setUrls(urls);
            const int before = rig.dialogs.beeps;
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            drop.setAccepted(false);
            // Straight to the handler: the application only routes drops of a real drag.
            if (auto* area = qobject_cast<QAbstractScrollArea*>(target))
                (area->*&ScrollArea::viewportEvent)(&drop);
            else
                static_cast<QObject*>(target)->event(&drop);
            EXPECT_TRUE(drop.isAccepted());
            EXPECT_EQ(rig.dialogs.beeps - before, 2) << files << " files";
        }
    }
}

TEST_F(Window, ResizingLaysThePanesOut) {
    w->resize(400, 600);
    QTest::qWait(50);
    auto* text = child<QPlainTextEdit>("Text1");
    EXPECT_EQ(text->width(), child<QWidget>("client")->width());
    const QRect before = child<QListView>("File1")->geometry();
    w->resize(500, 700);
    QTest::qWait(50);
    EXPECT_NE(child<QListView>("File1")->geometry(), before);
    EXPECT_EQ(f.window.clientWidth, child<QWidget>("client")->width() * 15.0);
}

TEST_F(Window, ClosingWritesTheSettings) {
    w->close();
    EXPECT_TRUE(rig.fs.exists("C:\\Tools\\init.ini"));
}

// A box raised inside a handler takes the focus from the file list: that is not the user leaving
// the list, so the list's focus-loss handler does not run in the middle of the command, and the
// label and PlayingTitle are as the command left them; leaving the list later shows them again.
TEST(WindowDialogs, ABoxRaisedInAHandlerRunsNoOtherHandlerBeforeTheAnswer) {
    Rig rig;
    Form1& f = *rig.form;
    rig.fs.addFile("C:\\Tools\\b_long.mid",
                   fixture::midiHead({{30, fixture::metaEvent(3, "Bravo")}}, 300));
    rig.fs.addFile("C:\\Tools\\c_small.mid",
                   fixture::midiHead({{30, fixture::metaEvent(3, "S")}}, 150));
    GstPlayer pane;
    MainWindow w(f, pane);
    Form_Load(f);
    w.applyWindowPlace();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(f.repeat()); // the warning's condition

    f.operations.FileStateSet("C:\\Tools\\b_long.mid");
    f.operations.FileMPSet("C:\\Tools\\b_long.mid");
    ASSERT_EQ(f.PlayingTitle, "Bravo (b_long.mid)");
    auto* list = w.findChild<QListView*>("File1");
    list->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }));
    const int row = int(f.File1.entries().indexOf("c_small.mid"));
    ASSERT_GE(row, 0);
    list->setCurrentIndex(list->model()->index(row, 0));
    ASSERT_EQ(f.Label1.caption(), "S (c_small.mid)");

    QString behind;
    bool boxActive = false;
    bool listLostFocus = false;
    rig.dialogs.answers.push_back(Dialogs::Answer::Ignore);
    rig.dialogs.whileShown = [&] {
        // A real modal box over the window, as the warning is.
        QMessageBox box(QMessageBox::NoIcon, "Velkin.", "warn", QMessageBox::Ignore, &w);
        QTimer::singleShot(0, &box, [&] {
            boxActive = QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; });
            listLostFocus = !list->hasFocus();
            behind = f.Label1.caption();
            box.done(QMessageBox::Ignore);
        });
        box.exec();
    };
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(rig.dialogs.messages.size(), 1u);
    EXPECT_TRUE(boxActive);
    EXPECT_TRUE(listLostFocus);
    EXPECT_EQ(behind, "S (c_small.mid)");
    EXPECT_EQ(rig.player.loaded, "C:\\Tools\\c_small.mid");
    EXPECT_EQ(f.Label1.caption(), "S (c_small.mid)");
    EXPECT_EQ(f.PlayingTitle, "S (c_small.mid)");

    // The user leaves the list: its handler shows the playing title, the new one.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    list->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }));
    w.findChild<QWidget*>("Text1")->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(list->hasFocus());
    EXPECT_EQ(f.Label1.caption(), "S (c_small.mid)");
}

// At the label's lowest height (230 twips) its one line is drawn whole: the underscore and the
// tail of the y below the baseline leave ink, not only the letters above it.
TEST(WindowLabel, TheTitleLabelDrawsUnderscoresAndDescendersAtItsLowestHeight) {
    Rig rig;
    Form1& f = *rig.form;
    GstPlayer pane;
    MainWindow w(f, pane);
    Form_Load(f);
    w.applyWindowPlace();
    f.Label1.setCaption("v1_artist_only.mp3"); // as a file named at start sets it
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* label = w.findChild<QLabel*>("Label1");
    ASSERT_EQ(label->height(), 230 / 15);
    f.Label1.setCaption("v1_artist_only.mp3");
    ASSERT_EQ(label->text(), "v1_artist_only.mp3");
    // Drawn taller, the same line is the same pixels: nothing of it was cut or moved at the
    // lowest height, and there the underscores leave ink.
    const QImage low = label->grab().toImage();
    label->resize(label->width(), 60);
    const QImage tall = label->grab().toImage();
    label->resize(label->width(), 230 / 15);
    const QFontMetrics m(label->font());
    const QRect inside = label->contentsRect();
    const int textRight = inside.left() + m.horizontalAdvance(label->text());
    int differ = 0;
    for (int y = inside.top(); y < inside.bottom(); ++y)
        for (int x = inside.left(); x < textRight; ++x)
            if (low.pixel(x, y) != tall.pixel(x, y))
                ++differ;
    EXPECT_EQ(differ, 0);
    auto ink = [&](const QImage& image, const QString& before, const QString& part) {
        const int from = inside.left() + m.horizontalAdvance(before);
        const int to = from + m.horizontalAdvance(part);
        int dark = 0;
        for (int y = inside.top(); y < inside.bottom(); ++y)
            for (int x = from; x < to; ++x)
                if (qGray(image.pixel(x, y)) < 200)
                    ++dark;
        return dark;
    };
    EXPECT_GT(ink(low, "v1", "_"), 0);
    EXPECT_GT(ink(low, "v1_artist", "_"), 0);
    EXPECT_LE(m.ascent() + m.descent(), inside.height());
}

} // namespace

namespace {

// 練習曲.mp3 in code page 932 beside its UTF-8 twin, on the real file system: the window shows
// and tells a screen reader the text alone, in its caption, label and lists, and the twin
// opened from its entry is its own file.
TEST(WindowNames, ACodePageNameShowsAsItsTextAlone) {
    QTemporaryDir tmp;
    const QString name = QString::fromUtf8("練習曲.mp3");
    const QString shelf = QString::fromUtf8("曲集");
    const QByteArray dir = QFile::encodeName(tmp.path());
    const QByteArray twins[] = {fixture::sjis(name), name.toUtf8()};
    for (const QByteArray& t : twins) {
        const int fd = ::open((dir + '/' + t).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, t.constData(), size_t(t.size())), t.size());
        ::close(fd);
    }
    ASSERT_EQ(::mkdir((dir + '/' + fixture::sjis(shelf)).constData(), 0755), 0);
    HostRig rig;
    Form1& f = rig.form;
    f.File1.setPattern("*.mp3");
    GstPlayer pane;
    MainWindow w(f, pane);
    browser::startDirectory(f, tmp.path());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    const QChar mark(hostnames::kCodePageMark);
    auto* files = w.findChild<QListView*>("File1");
    ASSERT_EQ(files->model()->rowCount(), 2);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(files);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 2);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(files->model()->index(row, 0).data().toString(), name);
        EXPECT_EQ(list->child(row)->text(QAccessible::Name), name);
    }
    auto* dirs = w.findChild<QListWidget*>("Dir1");
    QAccessibleInterface* dirList = QAccessible::queryAccessibleInterface(dirs);
    ASSERT_EQ(dirList->childCount(), dirs->count());
    bool shelfShown = false, shelfSaid = false;
    for (int i = 0; i < dirs->count(); ++i) {
        EXPECT_FALSE(dirs->item(i)->text().contains(mark)) << i;
        shelfShown = shelfShown || dirs->item(i)->text().trimmed() == shelf;
        shelfSaid = shelfSaid || dirList->child(i)->text(QAccessible::Name) == shelf;
    }
    EXPECT_TRUE(shelfShown);
    EXPECT_TRUE(shelfSaid);

    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        files->setCurrentIndex(files->model()->index(row, 0));
        QTest::keyClick(files, Qt::Key_Return);
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Velkin. - 練習曲"));
        EXPECT_EQ(w.findChild<QLabel*>("Label1")->text(), name);
        EXPECT_EQ(f.fs().readAll(rig.player.loaded), twins[row == 0 ? 1 : 0]); // UTF-8 first
        // F3 in the text box finds the title.
        auto* edit = w.findChild<QPlainTextEdit*>("Text1");
        f.Text1.setText(QString::fromUtf8("メモ：練習曲と前奏曲"));
        f.Text1.setSelection(0, 0);
        QTest::keyClick(edit, Qt::Key_F3);
        EXPECT_EQ(edit->textCursor().selectedText(), QString::fromUtf8("練習曲"));
        EXPECT_EQ(rig.dialogs.beeps, 0);
    }
}

} // namespace
