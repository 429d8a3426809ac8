#pragma once

#include "filewriter.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class Form1;

// Writes temp.tmp (while text auto-save is on) and init.ini while the program runs, so that a
// crash, a kill or a power cut loses at most the last seconds of typing. The first change
// after a write starts the interval; when it runs out, what changed since is written the way
// shut-down writes it. So no file is written more often than once an interval, and none later
// than an interval after its change. The files are encoded and written on a thread of their
// own: the window's thread takes a shared copy of their content and goes on.
class AutoSave : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 2000;
    // Takes the form's state as it stands (after start-up) as already saved.
    explicit AutoSave(Form1& form, int intervalMs = kIntervalMs);
    // What the files hold may have changed where no control tells (a ViewState counter).
    void touched();
    // The close writes the files itself: nothing more is written from here. Waits for the
    // write under way, and writes a waiting one the close does not write again.
    void stop();
    bool stopped() const { return m_stopped; }
    // The writes of shut-down, from the form's models alone (the window's widgets may be gone
    // with the display), unless shut-down has run; then stops. Gives the files not written.
    QStringList writeNow();

private:
    void write();

    Form1& m_form;
    FileWriter m_writer;
    QTimer m_timer;
    QString m_settings;            // init.ini's content as last written, or as started
    std::optional<QString> m_text; // the text temp.tmp holds; unknown while auto-save was off
    bool m_stopped = false;
};

// temp.tmp's bytes for a text: one trailing line end removed, then exactly one added.
QByteArray textFileBytes(const QString& text);

// Replaces temp.tmp with text as textFileBytes() spells it; false when it could not.
bool writeTempFile(Form1& form, const QString& text);

// Writes init.ini and, with text auto-save on, temp.tmp through saveText; a temp.tmp that
// start-up kept (too large to load) stays as it was. Gives the files that were not written:
// temp.tmp too when it was kept but text was typed over the too-large message.
QStringList writeStateFiles(Form1& form, const std::function<bool(Form1&)>& saveText);
