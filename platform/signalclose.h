#pragma once

#include <QObject>

#include <functional>

// Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop's thread, so a
// program can close its window the normal way at logout or kill.
class SignalClose : public QObject {
    Q_OBJECT
public:
    SignalClose(QObject* parent, std::function<void()> onSignal);

private:
    std::function<void()> m_onSignal;
};
