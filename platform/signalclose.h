#pragma once

#include <QObject>

#include <functional>

// Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop's thread, so a
// program can close its window the normal way at logout or kill.
// A write to a pipe whose reader has gone (stderr into a logger that quit) fails with EPIPE
// instead of killing the process; the line is simply lost.
void ignoreBrokenPipes();

// Catches those signals from the first moment, before the window exists: one that comes
// while the window is being built is acted on once a SignalClose listens.
void catchCloseSignals();

class SignalClose : public QObject {
    Q_OBJECT
public:
    SignalClose(QObject* parent, std::function<void()> onSignal);

private:
    std::function<void()> m_onSignal;
};
