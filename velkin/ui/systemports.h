#pragma once

#include "ports.h"

#include <random>

// Starts programs detached with an argument list, never through a shell.
class ProcessLauncher : public Launcher {
public:
    bool start(const QString& program, const QStringList& arguments, Show show) override;
    bool exists(const QString& program) const override;
};

class ClockRandom : public Random {
public:
    void reseedFromClock() override;
    double next() override;

private:
    std::mt19937_64 m_engine{std::random_device{}()};
};

class ProcessEnvironment : public Environment {
public:
    explicit ProcessEnvironment(QStringList arguments) : m_arguments(std::move(arguments)) {}
    QString variable(const QString& name) const override;
    // The arguments joined by single spaces: the whole text names one file.
    QString commandLine() const override { return m_arguments.join(' '); }

private:
    QStringList m_arguments;
};
