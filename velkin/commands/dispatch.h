#pragma once

#include <QString>
#include <QStringList>

class Form1;
class ToolButton;

namespace commands {

// The toolbar's click handler: acts by the button's key alone.
void TB_ButtonClick(Form1& form, ToolButton& button);
// A menu entry that mirrors a button hands the button, found by key, to the same handler.
void mirrorClick(Form1& form, const QString& key);

// A counter's step: +1, and the wrap value (exactly equal) becomes 0.
double stepCounter(double value, double wrap);

// What the explorer and sound buttons start: program and arguments, never a shell.
struct Launch {
    QString program;
    QStringList arguments;
};
Launch explorerLaunch(Form1& form);
// Nothing when no sound settings program is installed.
Launch soundSettingsLaunch(Form1& form);

} // namespace commands
