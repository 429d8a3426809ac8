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
        double speed = 0;                     // or as long as playing the sectors at this speed
        int badMs = 0;                        // an unreadable read fails after this long
        std::vector<std::pair<int, int>> bad; // unreadable sectors, first and last
    };
    // False when the program runs without the drive preloaded.
    static bool loaded();
    void set(const State& s);
    const State& state() const { return m_state; }
    // Lines of the log since the last clearLog(): "SECONDS.MILLIS what ...".
    QStringList log() const;
    void clearLog();
    // Log lines whose text (after the time) starts with what.
    int count(const QString& what) const;
    // Seconds since the log was cleared of the first and last such line; -1 for none.
    QList<double> times(const QString& what) const;

private:
    State m_state;
};
