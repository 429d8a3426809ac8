#pragma once

#include <QString>
#include <QStringList>

/// Message boxes, the text input dialog and the beep. Every dialog is modal.
class Dialogs {
public:
    enum class Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
    enum class Buttons { Ok, AbortRetryIgnore, YesNo, YesNoCancel };
    virtual ~Dialogs() = default;
    /// A message box without an icon; returns the button chosen.
    virtual Answer message(const QString& text, const QString& caption, Buttons buttons,
                           Answer defaultButton) = 0;
    /// The text input dialog; returns the answer, empty when cancelled.
    virtual QString input(const QString& prompt, const QString& caption, const QString& preset) = 0;
    virtual void beep() = 0;
};

/// Starts a program without waiting and without a shell.
class Launcher {
public:
    enum class Show { Normal = 1, Minimized = 2 };
    virtual ~Launcher() = default;
    /// Returns false when the program could not be started; nothing else is reported.
    virtual bool start(const QString& program, const QStringList& arguments, Show show) = 0;
    /// True when the program can be found.
    virtual bool exists(const QString& program) const = 0;
};

/// Pseudo-random numbers.
class Random {
public:
    virtual ~Random() = default;
    virtual void reseedFromClock() = 0;
    /// Uniform in [0, 1).
    virtual double next() = 0;
};

/// The process environment.
class Environment {
public:
    virtual ~Environment() = default;
    virtual QString variable(const QString& name) const = 0;
    /// The command-line argument text, taken whole.
    virtual QString commandLine() const = 0;
};
