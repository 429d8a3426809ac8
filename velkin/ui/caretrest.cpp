#include "caretrest.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWidget>

CaretRest::CaretRest(QWidget* box, int restMs)
    : QObject(box), m_flashMs(QGuiApplication::styleHints()->cursorFlashTime()) {
    m_rest.setSingleShot(true);
    m_rest.setInterval(restMs);
    connect(&m_rest, &QTimer::timeout, this, &CaretRest::rest);
    box->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(box))
        area->viewport()->installEventFilter(this); // the clicks go there
}

bool CaretRest::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::FocusIn:
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
        wake(); // before the box itself takes the event, so its caret blinks from it on
        break;
    case QEvent::FocusOut:
        // The box stops blinking itself; other text controls (a dialog's) blink as usual.
        m_rest.stop();
        if (m_resting) {
            m_resting = false;
            QGuiApplication::styleHints()->setCursorFlashTime(m_flashMs);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, e);
}

void CaretRest::wake() {
    m_rest.start();
    if (!m_resting)
        return;
    m_resting = false;
    // The flash time is the application's: the text controls follow its change.
    QGuiApplication::styleHints()->setCursorFlashTime(m_flashMs);
}

void CaretRest::rest() {
    if (m_flashMs <= 0)
        return;
    m_resting = true;
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}
