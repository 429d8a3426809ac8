#include "qtdialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

Dialogs::Answer QtDialogs::message(const QString& text, const QString& caption, Buttons buttons,
                                   Answer defaultButton) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::NoButton, m_parent);
    struct B {
        Answer answer;
        QMessageBox::StandardButton button;
    };
    std::vector<B> list;
    switch (buttons) {
    case Buttons::Ok:
        list = {{Answer::Ok, QMessageBox::Ok}};
        break;
    case Buttons::AbortRetryIgnore:
        list = {{Answer::Abort, QMessageBox::Abort},
                {Answer::Retry, QMessageBox::Retry},
                {Answer::Ignore, QMessageBox::Ignore}};
        break;
    case Buttons::YesNo:
        list = {{Answer::Yes, QMessageBox::Yes}, {Answer::No, QMessageBox::No}};
        break;
    case Buttons::YesNoCancel:
        list = {{Answer::Yes, QMessageBox::Yes},
                {Answer::No, QMessageBox::No},
                {Answer::Cancel, QMessageBox::Cancel}};
        break;
    }
    // The buttons stand in the given order, as Windows has them (Abort, Retry, Ignore), not in
    // the order of their roles: one role for all, the toolkit's own (translated) texts.
    std::vector<QPushButton*> pushed;
    for (const B& b : list) {
        QPushButton* standard = box.addButton(b.button);
        const QString label = standard->text();
        box.removeButton(standard);
        delete standard;
        QPushButton* pb = box.addButton(label, QMessageBox::ActionRole);
        pb->setObjectName(QString::number(int(b.button)));
        pushed.push_back(pb);
        if (b.answer == defaultButton)
            box.setDefaultButton(pb);
    }
    box.setEscapeButton(buttons == Buttons::YesNo              ? pushed.back()
                        : buttons == Buttons::AbortRetryIgnore ? pushed.front()
                        : buttons == Buttons::Ok               ? pushed.front()
                                                               : pushed.back());
    box.exec();
    for (size_t i = 0; i < list.size(); ++i)
        if (box.clickedButton() == pushed[i])
            return list[i].answer;
    // Closed without a button: the box's escape answer.
    if (buttons == Buttons::YesNo)
        return Answer::No;
    if (buttons == Buttons::AbortRetryIgnore)
        return Answer::Abort;
    return Answer::Cancel;
}

QString QtDialogs::input(const QString& prompt, const QString& caption, const QString& preset) {
    bool ok = false;
    QString answer =
        QInputDialog::getText(m_parent, caption, prompt, QLineEdit::Normal, preset, &ok);
    return ok ? answer : QString();
}

void QtDialogs::beep() {
    QApplication::beep();
}
