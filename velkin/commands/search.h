#pragma once

#include <QString>

class Form1;

namespace commands {

// The 1-based position of needle in text at or after start, 0 when there is none.
qsizetype find(qsizetype start, const QString& text, const QString& needle);

// F3 (key code 114), with any shift state, searches Text1 for the title in hand.
void Text1_KeyDown(Form1& form, int keyCode, int shift);
void textboxClear(Form1& form);
void toggleTextAutoSave(Form1& form);

} // namespace commands
