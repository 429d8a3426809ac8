#pragma once

#include <QObject>

class QWidget;

// SIGTERM, SIGINT and SIGHUP close the window the normal way, so nothing is lost at
// logout or kill.
class CloseOnSignals : public QObject {
    Q_OBJECT
public:
    explicit CloseOnSignals(QWidget* window);
};
