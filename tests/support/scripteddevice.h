#pragma once

#include "cddevice.h"
#include "ports.h"

#include <QStringList>

#include <deque>
#include <vector>

// A CD device that plays nothing: its disc, state and position are set by the test, and
// every call is recorded.
class ScriptedDevice : public CdDevice {
public:
    QStringList drivesList{"/dev/cdrom"};
    // Drive name -> track lengths in seconds; a drive not listed holds no disc.
    std::map<QString, std::vector<int>> discs;
    QString opened;
    State st = State::NotReady;
    Msf pos{1, 0, 0, 0};
    QStringList calls;

    QStringList drives() const override { return drivesList; }
    bool open(const QString& drive) override {
        calls << "open " + drive;
        if (!discs.count(drive))
            return false;
        opened = drive;
        if (st == State::NotReady)
            st = State::Stopped;
        return true;
    }
    void close() override {
        calls << "close";
        opened.clear();
    }
    int tracks() const override {
        auto it = discs.find(opened);
        return it == discs.end() ? 0 : int(it->second.size());
    }
    Msf trackLength(int n) const override {
        auto it = discs.find(opened);
        if (it == discs.end() || n < 1 || n > int(it->second.size()))
            return {};
        const int s = it->second[n - 1];
        return {n, s / 60, s % 60, 0};
    }
    void play(int from) override {
        calls << QString("play %1").arg(from);
        pos = {from, 0, 0, 0};
        st = State::Playing;
    }
    void resume() override {
        calls << "resume";
        st = State::Playing;
    }
    void pause() override {
        calls << "pause";
        st = State::Paused;
    }
    void stop() override {
        calls << "stop";
        if (st == State::Playing || st == State::Paused)
            st = State::Stopped;
    }
    Msf position() const override { return pos; }
    void poll() override {} // st moves only as the test sets it
    State state() const override { return st; }
};

class FixedRandom : public RandomSource {
public:
    std::deque<double> values;
    double fallback = 0;
    int reseeds = 0;
    void reseedFromClock() override { ++reseeds; }
    double next() override {
        if (values.empty())
            return fallback;
        double v = values.front();
        values.pop_front();
        return v;
    }
};
