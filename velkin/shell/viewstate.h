#pragma once

#include <QString>

// The switches that shape the window, and the three bookmarks. Counters are held as
// read from the settings file, so a hand-edited 7 or 1.5 stays what it was.
// The repeat switch lives on the menu item m_inf and button Infi (Form1::repeat()).
struct ViewStateRecord {
    double Dir = 1;
    double Text = 1;
    double Label = 1;
    double MP = 2;
    double Layout = 0;
    QString Path1, Path2, Path3;

    QString& path(int n) { return n == 1 ? Path1 : n == 2 ? Path2 : Path3; }
    const QString& path(int n) const { return n == 1 ? Path1 : n == 2 ? Path2 : Path3; }
};
