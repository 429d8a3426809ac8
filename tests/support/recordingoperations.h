#pragma once

#include "form1operations.h"

#include <QHash>
#include <QStringList>

#include <functional>

// Records each operation the window's parts call of each other ("PathMove C:\\a.mid"), then
// hands it on to next: the wired ones, or none for a window without handlers.
class RecordingOperations : public Form1Operations {
public:
    QStringList calls;
    Form1Operations* next = nullptr;
    // Runs, with the recorded call, in place of handing the named operation on.
    QHash<QString, std::function<void(const QString& call)>> instead;

    void OpenAndFollow(const QString& path) override;
    void FileStateSet(const QString& path) override;
    void FileMPSet(const QString& path) override;
    void PathMove(const QString& path) override;
    void startDirectory(const QString& dir) override;
    void RReload() override;
    void copyToBookmark(int n) override;
    void stateChanged() override;
    void unloading() override;

private:
    // Records the call; true when it is to be handed on.
    bool handOn(const QString& name, const QString& argument = {});
};
