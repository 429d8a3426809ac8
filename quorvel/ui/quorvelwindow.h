#pragma once

#include "windowframe.h"

#include <QDeadlineTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class FormF;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QTimer;
class QToolButton;

// quorvel's window: draws FormF and hands clicks to its handlers. The status events
// run on this window's thread from a timer that follows M's UpdateInterval.
class QuorvelWindow : public QWidget {
    Q_OBJECT
public:
    explicit QuorvelWindow(FormF& form);
    void setVisible(bool visible) override;
    QString statusText() const;
    QPushButton* trackButton(int i) const { return m_z[size_t(i)]; }
    QToolButton* toolbarButton(int i) const { return m_tool[size_t(i - 1)]; }
    QToolButton* barButton(const QString& name) const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void sync();
    void takeFrame();
    FormF& m_form;
    std::array<QToolButton*, 3> m_tool{};
    QComboBox* m_drives;
    QWidget* m_bar;
    std::array<QPushButton*, 11> m_z{};
    QScrollBar* m_x;
    QLabel* m_info;
    QTimer* m_status;
    windowframe::RefusedSize* m_refused; // tells the widget a size the manager kept
    bool m_syncing = false;
    bool m_closed = false;
    bool m_placed = false;
    bool m_framed = false;
    QMargins m_frame; // the window manager's frame: expected before the first show, then known
    QTimer* m_frameWatch = nullptr;
    std::unique_ptr<windowframe::Request> m_frameRequest;
    QDeadlineTimer m_frameDeadline;
    std::optional<windowframe::Frame> m_lastFrame;
    QDeadlineTimer m_frameHeld;
    QDeadlineTimer m_frameAnswer;
    bool m_right = false;
    int m_resizeBacks = 0; // asks for the fixed size again after the manager changed it
    QDeadlineTimer m_rightHeld;
};
