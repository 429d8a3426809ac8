#pragma once

#include "ports.h"

class QWidget;

// Message boxes without icons and the text input dialog, on Qt Widgets.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* p) { m_parent = p; }
    Answer message(const QString& text, const QString& caption, Buttons buttons,
                   Answer defaultButton) override;
    QString input(const QString& prompt, const QString& caption, const QString& preset) override;
    void beep() override;

private:
    QWidget* m_parent;
};
