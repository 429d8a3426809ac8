// The Qt dialogs for real: no icon, the given buttons and default, the preset answer.
#include "qtdialogs.h"
#include "qttranslations.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Runs check on the dialog once it is up, then lets it answer.
void whenShown(std::function<void(QWidget*)> check) {
    // The dialog calls block in an event loop of their own, so the check is queued beforehand and
    // runs inside that loop. If no modal widget is up yet, it queues itself again.
    QTimer::singleShot(0, [check] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            whenShown(check);
            return;
        }
        check(w);
    });
}

// The box's buttons from left to right as laid out.
std::vector<QAbstractButton*> leftToRight(QMessageBox* box) {
    std::vector<QAbstractButton*> b;
    for (QAbstractButton* a : box->buttons())
        b.push_back(a);
    // The order of buttons() need not be the order on screen, so the buttons are sorted by their
    // left edges, all in global coordinates.
    std::sort(b.begin(), b.end(), [](QAbstractButton* x, QAbstractButton* y) {
        return x->mapToGlobal(QPoint()).x() < y->mapToGlobal(QPoint()).x();
    });
    return b;
}

std::vector<QString> texts(const std::vector<QAbstractButton*>& b) {
    std::vector<QString> t;
    for (QAbstractButton* a : b)
        t.push_back(a->text());
    return t;
}

// Qt's own Japanese texts, in Windows' order, with the given default; each button gives its
// answer and closing the box gives the escape answer.
TEST(QtDialogs, MessageBoxWithoutIconJapaneseButtonsInWindowsOrder) {
    // The Japanese texts below come from this translator, so without it the test stops here.
    ASSERT_TRUE(installQtTranslations(*QCoreApplication::instance()))
        << "qtbase_ja from qt6-translations-l10n";
    QtDialogs dialogs;
    using A = Dialogs::Answer;
    using Bs = Dialogs::Buttons;
    // Indexes used in the table: 0 yes, 1 no, 2 abort, 3 retry, 4 ignore. The & marks the shortcut
    // letter and is part of what text() returns.
    const QString u[] = {QString::fromUtf8("はい(&Y)"), QString::fromUtf8("いいえ(&N)"),
                         QString::fromUtf8("中止"), QString::fromUtf8("再試行"),
                         QString::fromUtf8("無視")};
    struct Case {
        Bs buttons;
        A defaultAnswer;
        std::vector<QString> order;
        // Both are positions in order, counted from the left.
        int defaultAt, clickAt; // -1: closed
        A answer;
    };
    // In the third row the default is Yes, yet closing the box gives No: the escape answer does
    // not follow the default. With Abort, Retry and Ignore, closing gives Abort.
    const Case cases[] = {
        {Bs::YesNo, A::Yes, {u[0], u[1]}, 0, 1, A::No},
        {Bs::YesNo, A::No, {u[0], u[1]}, 1, 0, A::Yes},
        {Bs::YesNo, A::Yes, {u[0], u[1]}, 0, -1, A::No},
        {Bs::AbortRetryIgnore, A::Abort, {u[2], u[3], u[4]}, 0, 1, A::Retry},
        {Bs::AbortRetryIgnore, A::Abort, {u[2], u[3], u[4]}, 0, 2, A::Ignore},
        {Bs::AbortRetryIgnore, A::Abort, {u[2], u[3], u[4]}, 0, 0, A::Abort},
        {Bs::AbortRetryIgnore, A::Abort, {u[2], u[3], u[4]}, 0, -1, A::Abort},
        {Bs::Ok, A::Ok, {"OK"}, 0, 0, A::Ok},
    };
    for (const Case& c : cases) {
        // Tells the rows apart in a failure, since no two share both the button set and the click.
        SCOPED_TRACE(int(c.buttons) * 100 + c.clickAt);
        bool checked = false;
        // Capturing by reference is sound because message() returns only after the box has been
        // answered, while c and checked are still alive.
        whenShown([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            EXPECT_EQ(box->windowTitle(), "Velkin.");
            EXPECT_EQ(box->text(), "question");
            const auto order = leftToRight(box);
            EXPECT_EQ(texts(order), c.order);
            // Has to hold before order is indexed below.
            ASSERT_EQ(order.size(), c.order.size());
            EXPECT_EQ(box->defaultButton(), order[size_t(c.defaultAt)]);
            // A failed ASSERT leaves only this lambda, not the test. The flag tells the test that
            // the assertions were passed.
            checked = true;
            // Answering comes last, because it ends the box that the checks look at.
            if (c.clickAt >= 0)
                order[size_t(c.clickAt)]->click();
            else
                box->close();
        });
        EXPECT_EQ(dialogs.message("question", "Velkin.", c.buttons, c.defaultAnswer), c.answer);
        EXPECT_TRUE(checked);
    }
    // Looks the translator up as a child of the application.
    QCoreApplication::removeTranslator(
        QCoreApplication::instance()->findChild<QTranslator*>()); // the next tests as before
}

TEST(QtDialogs, InputShowsThePresetAndCancelGivesEmpty) {
    QtDialogs dialogs;
    whenShown([](QWidget* w) {
        auto* dlg = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->textValue(), "/music");
        EXPECT_EQ(dlg->labelText(), "prompt");
        // A text other than the preset shows that the answer is read from the field.
        dlg->setTextValue("/music/jazz");
        dlg->accept();
    });
    EXPECT_EQ(dialogs.input("prompt", "Velkin.", "/music"), "/music/jazz");
    // Cancelling gives the empty string, not the preset.
    whenShown([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(dialogs.input("prompt", "Velkin.", "/music"), "");
}

} // namespace
