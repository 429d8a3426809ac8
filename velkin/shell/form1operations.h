#pragma once

#include <QString>

// What the window's parts call of each other: the browser opens the file it shows, opening
// moves the browser, start-up reaches both, and the shell reaches the layout engine and
// auto-save. The object that owns Form1 implements it, over every part, and hands it to
// Form1 as it builds it, so none of these calls can go nowhere.
class Form1Operations {
public:
    virtual ~Form1Operations() = default;

    // Classify, open and, unless it is text, move the browser to the file's directory.
    virtual void OpenAndFollow(const QString& path) = 0;
    // Classifies a file and shows its title in Label1.
    virtual void FileStateSet(const QString& path) = 0;
    // Opens the file FileStateSet has just classified.
    virtual void FileMPSet(const QString& path) = 0;
    // The drive and directory lists to the directory a file is in.
    virtual void PathMove(const QString& path) = 0;
    // The drive and directory shown at start-up.
    virtual void startDirectory(const QString& dir) = 0;
    // Lays the window out again.
    virtual void RReload() = 0;
    // Copies the selected file into bookmark n's directory (1 to 3).
    virtual void copyToBookmark(int n) = 0;
    // A ViewState counter changed.
    virtual void stateChanged() = 0;
    // Shut-down begins.
    virtual void unloading() = 0;
};
