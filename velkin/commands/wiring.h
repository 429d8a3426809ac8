#pragma once

#include "autosave.h"
#include "form1.h"

#include <memory>

// Form1 with every event of its controls and menus connected to its handler, and the one
// implementation of the operations its parts call of each other.
class WiredForm final : public Form1Operations {
public:
    explicit WiredForm(Ports ports);
    // Form1 calls front, which hands each call on to this object (a test's recording one).
    WiredForm(Ports ports, Form1Operations& front);
    WiredForm(const WiredForm&) = delete;
    WiredForm& operator=(const WiredForm&) = delete;

    Form1 form;

    // Writes while the program runs, from the state as it stands (after start-up) as already
    // saved, until endAutoSave(). Before it, the close alone writes.
    AutoSave& startAutoSave(int intervalMs = AutoSave::kIntervalMs);
    // Ends auto-save, its writing thread too.
    void endAutoSave();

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
    std::unique_ptr<AutoSave> m_autoSave;
};
