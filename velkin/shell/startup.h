#pragma once

#include <QString>

class Form1;

inline constexpr const char* kTooLargeText = "サイズが大きすぎます。";

// The window's creation: restores the last run and opens a file named on the command line.
void Form_Load(Form1& form);
// The window's close: writes init.ini and, with text auto-save on, temp.tmp.
void Form_Unload(Form1& form);

// Reads a whole file into TextBuf and shows it in Text1. A missing file is created empty.
void LoadTextBox(Form1& form, const QString& path);
// Writes Text1 to AppDir + "temp.tmp" with exactly one final line end.
void SaveTextBox(Form1& form);

// The program's directory with its trailing separator, or the per-user settings
// directory on POSIX when the program's directory is not writable.
QString appDirectory(Form1& form);
