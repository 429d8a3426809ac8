#pragma once

#include <QString>
#include <QStringList>

class Form1;

inline constexpr const char* kTooLargeText = "サイズが大きすぎます。";

// The window's creation: restores the last run and opens a file named on the command line.
void Form_Load(Form1& form);
// The window's close: writes init.ini and, with text auto-save on, temp.tmp. Returns the
// files that could not be written (each old file stays as it was), for the window to say.
QStringList Form_Unload(Form1& form);

// What is said of a file that could not be written at the close.
inline constexpr const char* kUnwrittenText = "ファイルを書き込めませんでした: ";
QString unwrittenMessage(const QString& path);

// Where a text comes from: the program's own temp.tmp is read as it was written (UTF-8
// after a byte-order mark, else code page 932); a user's file is told UTF-8 or not.
enum class TextOrigin { Own, User };

// Reads a whole file into TextBuf and shows it in Text1. A missing file is created empty.
// False when the file's text is not shown whole (unreadable, or too large).
bool LoadTextBox(Form1& form, const QString& path, TextOrigin origin = TextOrigin::User);
// Writes Text1 to AppDir + "temp.tmp" with exactly one final line end; false when the
// file could not be replaced.
bool SaveTextBox(Form1& form);

// The program's directory with its trailing separator, or the per-user settings
// directory on POSIX when the program's directory is not writable.
QString appDirectory(Form1& form);
