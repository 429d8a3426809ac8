#pragma once

#include "form1operations.h"

#include <QHash>
#include <QStringList>

#include <functional>

// Records each operation the window's parts call of each other ("PathMove C:\\a.mid"), then
// hands it on to next: the wired ones, or none for a window without handlers.
class RecordingOperations : public Form1Operations {
    using Ops = Form1Operations;
    using Path = const QString&;

public:
    QStringList calls;
    Form1Operations* next = nullptr;
    // Runs, with the recorded call, in place of handing the named operation on.
    QHash<QString, std::function<void(const QString& call)>> instead;

    void OpenAndFollow(Path p) override { pass("OpenAndFollow", &Ops::OpenAndFollow, p); }
    void FileStateSet(Path p) override { pass("FileStateSet", &Ops::FileStateSet, p); }
    void FileMPSet(Path p) override { pass("FileMPSet", &Ops::FileMPSet, p); }
    void PathMove(Path p) override { pass("PathMove", &Ops::PathMove, p); }
    void startDirectory(Path d) override { pass("startDirectory", &Ops::startDirectory, d); }
    void RReload() override { pass("RReload", &Ops::RReload); }
    void copyToBookmark(int n) override { pass("copyToBookmark", &Ops::copyToBookmark, n); }
    void stateChanged() override { pass("stateChanged", &Ops::stateChanged); }
    void unloading() override { pass("unloading", &Ops::unloading); }

private:
    static QString text(const QString& s) { return s; }
    static QString text(int n) { return QString::number(n); }

    template <class... Params, class... Args>
    void pass(const char* name, void (Ops::*op)(Params...), const Args&... args) {
        QString call = name;
        ((call += ' ' + text(args)), ...);
        calls << call;
        if (const auto it = instead.constFind(name); it != instead.cend())
            it.value()(call);
        else if (next)
            (next->*op)(args...);
    }
};
