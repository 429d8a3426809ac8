#pragma once

#include <QString>
#include <QStringList>

class Form1;

// The linked drive, directory and file lists.
namespace browser {

inline constexpr const char* kPatternPrompt =
    "表示したい全ての拡張子を;（セミコロン）で区切って入力（追加、削除）してください。";

// Installs the change handlers of Drive1, Dir1 and File1.
void attach(Form1& form);

// The drive a text names: on Windows its first letter, on POSIX the volume holding it.
// Empty when there is no such drive.
QString driveFromText(Form1& form, const QString& text);

// Sets Drive1 from text; false when no drive is named.
bool setDrive(Form1& form, const QString& text);
// Sets the path of Dir1; false (nothing changes) when the directory does not exist.
bool setDirPath(Form1& form, const QString& path);

void Drive1_Change(Form1& form);
void Dir1_Change(Form1& form);
void Dir1_KeyDown(Form1& form, int keyCode, int shift);
void File1_Click(Form1& form);

void PathMove(Form1& form, const QString& path);
void startDirectory(Form1& form, const QString& dir);

void refreshDrives(Form1& form);
void refreshDirs(Form1& form);
void refreshFiles(Form1& form);
// Both lists from one read of the directory when they show the same one.
void refreshLists(Form1& form);
void FileRefresh(Form1& form);
void SelectFilesView(Form1& form);
void AllFilesView(Form1& form);

// The names that match any of the ";"-separated wildcard patterns, letter case ignored.
QStringList matching(const QStringList& names, const QString& pattern);

} // namespace browser
