// The Qt dialogs for real: no icon, the given buttons and default, the preset answer.
#include "qtdialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs check on the dialog once it is up, then lets it answer.
void whenShown(std::function<void(QWidget*)> check) {
    QTimer::singleShot(0, [check] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            whenShown(check);
            return;
        }
        check(w);
    });
}

TEST(QtDialogs, MessageBoxWithoutIconAndItsDefault) {
    QtDialogs dialogs;
    bool checked = false;
    whenShown([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->windowTitle(), "Velkin.");
        EXPECT_EQ(box->text(), "question");
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
        EXPECT_EQ(box->buttons().size(), 2);
        checked = true;
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(dialogs.message("question", "Velkin.", Dialogs::Buttons::YesNo, Dialogs::Answer::Yes),
              Dialogs::Answer::No);
    EXPECT_TRUE(checked);

    whenShown([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Abort));
        EXPECT_EQ(box->buttons().size(), 3);
        box->button(QMessageBox::Retry)->click();
    });
    EXPECT_EQ(dialogs.message("warn", "Velkin.", Dialogs::Buttons::AbortRetryIgnore,
                              Dialogs::Answer::Abort),
              Dialogs::Answer::Retry);
}

TEST(QtDialogs, InputShowsThePresetAndCancelGivesEmpty) {
    QtDialogs dialogs;
    whenShown([](QWidget* w) {
        auto* dlg = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->textValue(), "/music");
        EXPECT_EQ(dlg->labelText(), "prompt");
        dlg->setTextValue("/music/jazz");
        dlg->accept();
    });
    EXPECT_EQ(dialogs.input("prompt", "Velkin.", "/music"), "/music/jazz");
    whenShown([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(dialogs.input("prompt", "Velkin.", "/music"), "");
}

} // namespace
