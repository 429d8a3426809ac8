#pragma once

#include "form1.h"
#include "hostfilesystem.h"
#include "media/mediaplayer.h"
#include "memoryfilesystem.h"
#include "ports.h"
#include "recordingoperations.h"
#include "wiring.h"

#include <QMap>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

// Records every call; plays "instantly" so the play state can be scripted.
class RecordingPlayer : public MediaPlayer {
public:
    QStringList calls;
    QString loaded;
    int count = 0;
    int state = 0;
    bool countSet = false;
    void load(const QString& path) override {
        calls << "load " + path;
        loaded = path;
        state = 2;
    }
    void setPosition(double s) override { calls << QString("position %1").arg(s); }
    void setPlayCount(int c) override {
        calls << QString("count %1").arg(c);
        count = c;
        countSet = true;
    }
    int playCount() const override { return count; }
    int playState() const override { return state; }
    void play() override {
        calls << "play";
        if (!loaded.isEmpty())
            state = 2;
    }
    void pause() override {
        calls << "pause";
        state = 1;
    }
    void stop() override {
        calls << "stop";
        state = 0;
    }
    QString loadedPath() const override { return loaded; }
    qint64 positionMs = 0, durationMs = 0;
    qint64 position() const override { return positionMs; }
    qint64 duration() const override { return durationMs; }
};

// Answers dialogs from a script and records what they showed.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString text, caption;
        Buttons buttons;
        Answer defaultButton;
    };
    std::deque<Answer> answers; // next message box answers
    std::deque<QString> inputs; // next input dialog answers
    std::vector<Shown> messages;
    struct Asked {
        QString prompt, caption, preset;
    };
    std::vector<Asked> asked;
    int beeps = 0;
    std::function<void()> whileShown; // runs as the box would be up (a real one, say)

    Answer message(const QString& text, const QString& caption, Buttons buttons,
                   Answer def) override {
        messages.push_back({text, caption, buttons, def});
        if (whileShown)
            whileShown();
        if (answers.empty())
            return def;
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    QString input(const QString& prompt, const QString& caption, const QString& preset) override {
        asked.push_back({prompt, caption, preset});
        if (inputs.empty())
            return {};
        QString a = inputs.front();
        inputs.pop_front();
        return a;
    }
    void beep() override { ++beeps; }
};

class SeededRandom : public Random {
public:
    std::deque<double> values;
    int reseeds = 0;
    void reseedFromClock() override { ++reseeds; }
    double next() override {
        if (values.empty())
            return 0;
        double v = values.front();
        values.pop_front();
        return v;
    }
};

class FakeLauncher : public Launcher {
public:
    struct Started {
        QString program;
        QStringList arguments;
        Show show;
    };
    std::vector<Started> started;
    QStringList installed;
    bool start(const QString& program, const QStringList& args, Show show) override {
        started.push_back({program, args, show});
        return true;
    }
    bool exists(const QString& program) const override { return installed.contains(program); }
};

class FakeEnvironment : public Environment {
public:
    QMap<QString, QString> vars;
    QString args;
    QString variable(const QString& n) const override { return vars.value(n); }
    QString commandLine() const override { return args; }
};

// A window on the in-memory file system with Windows paths and every fake.
struct Rig {
    MemoryFileSystem fs;
    RecordingPlayer player;
    ScriptedDialogs dialogs;
    FakeLauncher launcher;
    SeededRandom random;
    FakeEnvironment env;
    RecordingOperations operations;
    std::unique_ptr<WiredForm> wired; // none without handlers
    std::unique_ptr<Form1> bare;      // the window without handlers
    Form1* form = nullptr;            // either

    explicit Rig(bool attach = true);
    // Runs start-up and marks the window shown, as the real window is after it.
    void start();
};

// A window on the machine's own file system with the host's paths and the other fakes.
struct HostRig {
    HostFileSystem fs;
    RecordingPlayer player;
    ScriptedDialogs dialogs;
    FakeLauncher launcher;
    SeededRandom random;
    FakeEnvironment env;
    WiredForm wired{Ports{fs, PathStyle::host(), player, dialogs, launcher, random, env}};
    Form1& form = wired.form;
    HostRig();
};
