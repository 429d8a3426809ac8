#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// The test's side of the virtual drive (tests/support/virtualdrive): what the drive holds
// and how it behaves, written to its control file, and the commands it has served, read
// from its log. drivepreload.cpp starts the test program again with the drive preloaded.
class VirtualDrive {
public:
    struct State {
        QString path = "/dev/sr0";
        QString disc; // a description from discimage::writeDrive; empty: no disc
        bool trayOpen = false;
        bool gone = false;
        int readMs = 0;                       // each READ CD
        int probeMs = 0;                      // each status question
        double speed = 0;                     // or as long as playing the sectors at this speed
        int badMs = 0;                        // an unreadable read fails after this long
        std::vector<std::pair<int, int>> bad; // unreadable sectors, first and last
    };
    // False when the program runs without the drive preloaded.
    static bool loaded();
    void set(const State& s);
    const State& state() const { return m_state; }
    struct Entry {
        double seconds; // monotonic clock
        long thread;    // the caller's thread id
        QString what;
    };
    // The commands served since the last clearLog().
    QList<Entry> log() const;
    void clearLog();
    // Entries whose text starts with what.
    QList<Entry> entries(const QString& what) const;
    int count(const QString& what) const { return int(entries(what).size()); }
    // The monotonic clock the log's times are on.
    static double now();

private:
    State m_state;
};
