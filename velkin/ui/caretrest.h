#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

// A caret that blinks for good wakes the window twice a second however long nobody types. As
// GTK's text views do, the text box's caret stops blinking (and stays shown) a while after the
// last key or click in it, and blinks again at the next one.
class CaretRest : public QObject {
public:
    static constexpr int kRestMs = 10000;
    explicit CaretRest(QWidget* box, int restMs = kRestMs);
    bool resting() const { return m_resting; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void wake();
    void rest();
    QTimer m_rest;
    int m_flashMs;
    bool m_resting = false;
};
