#pragma once

#include "controls.h"
#include "windowframe.h"

#include <QDeadlineTimer>
#include <QMainWindow>

#include <map>
#include <memory>
#include <optional>

class Form1;
class MenuItem;
class QAction;
class QMenu;
class QToolBar;
class QTimer;
class QWidget;
class GstPlayer;
class PlayerPane;
class Control;

// velkin's window: draws the models of Form1 and hands user events to its handlers.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Without an icon given, the window paints its own.
    MainWindow(Form1& form, GstPlayer& player, const QIcon& icon = QIcon());
    QToolBar* toolbar() const { return m_toolbar; }
    PlayerPane* pane() const { return m_pane; }
    QAction* buttonAction(int index) const { return m_buttonActions.at(index); }
    QAction* menuAction(MenuItem* item) const;
    // Applies the model's outer place: the position at once, the size once the window
    // manager has framed the window and its frame is known.
    void applyWindowPlace();
    // The client area's size and the outer height into the model.
    void reportSize();
    // Closes for a signal (SIGTERM and the like): nobody is there to answer a message box,
    // so a file that could not be written is named on the standard error stream instead.
    void closeOnSignal();
    // How the watch of the window's first place ended.
    enum class PlaceEnd { Watching, Given, Refused, Deadline };
    PlaceEnd placeEnd() const { return m_placeEnd; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildToolbar();
    void syncToolbar();
    void buildMenu(QMenu* menu, MenuItem& item);
    void bindControl(Control& model, QWidget* view);
    void reportPlace();
    void placeWhenFramed();
    void placed(PlaceEnd end);
    void resizeToOuter(QSize outer, const QMargins& frame);
    qreal scale() const; // device pixels per logical one
    QPoint logicalPoint(QPoint native) const;
    // A window's outer place in device pixels as twips, edges where now puts them kept as now.
    Place twipsOf(const QRect& native, const Place& now) const;

    Form1& m_form;
    QWidget* m_client;
    QToolBar* m_toolbar;
    PlayerPane* m_pane;
    std::map<int, QAction*> m_buttonActions;
    std::map<int, QAction*> m_separatorActions;
    std::map<int, QAction*> m_spacerActions;
    std::map<MenuItem*, QAction*> m_menuActions;
    bool m_closed = false;
    bool m_bySignal = false;
    bool m_placePending = false;
    QRect m_target;                 // the outer place asked for, in device pixels
    QDeadlineTimer m_placeDeadline; // a manager that will not have the place keeps its own
    std::optional<windowframe::Frame> m_lastFrame;
    QDeadlineTimer m_frameHeld;       // until then the last reading may still change
    QDeadlineTimer m_placeAnswer;     // until then the last correction may still be answered
    std::optional<QRect> m_askedFrom; // the frame when the last correction was asked
    std::optional<QPoint> m_askedPos; // where that correction asked the frame to go
    int m_refusals = 0;               // corrections after which the frame stayed as it was
    PlaceEnd m_placeEnd = PlaceEnd::Watching;
    QTimer* m_placeTimer = nullptr;
    std::unique_ptr<windowframe::Request> m_frameRequest;
    windowframe::RefusedSize* m_refused; // tells the widget a size the manager kept
    bool m_paintHeld = false;
    // The normal place before the last one reported: a manager may size the window to the
    // screen before it says the window is maximized (fluxbox).
    std::optional<Place> m_placeBefore;
};
