#pragma once

#include <QString>
#include <QStringList>

class Form1;

// Opens a file FileStateSet has just classified: media to the player, text to Text1.
void FileMPSet(Form1& form, const QString& path);
// Classify, open and, unless it is text, move the browser to the file's directory.
void OpenAndFollow(Form1& form, const QString& path);
// Files dropped on the window or one of its controls: the last one is opened.
void dropFiles(Form1& form, const QStringList& paths);
void File1_LostFocus(Form1& form);

// The text of the reset-file warning for a file of the given length.
QString resetWarning(qint64 length);
