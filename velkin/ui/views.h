#pragma once

#include <QAbstractListModel>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>

#include "textbreaks.h"

#include <functional>

class Form1;

// Every view of a control accepts dropped files and hands their local paths on.
using DropHandler = std::function<void(const QStringList&)>;
// The font of the label, the text box and the file list.
QFont japaneseFont(int points);

bool acceptsDrop(QDropEvent* e);
QStringList droppedPaths(const QMimeData* mime);

// A widget that takes dropped files and hands their local paths to its handler.
template <class Base> class DropTarget : public Base {
public:
    template <class... Args>
    explicit DropTarget(DropHandler drop, Args&&... args)
        : Base(std::forward<Args>(args)...), m_drop(std::move(drop)) {
        this->setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override { acceptUrls(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { acceptUrls(e); }
    void dropEvent(QDropEvent* e) override {
        if (acceptsDrop(e))
            m_drop(droppedPaths(e->mimeData()));
    }

private:
    static void acceptUrls(QDropEvent* e) {
        if (e->mimeData()->hasUrls())
            e->acceptProposedAction();
    }
    DropHandler m_drop;
};

class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FileListModel(Form1& form, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void reset();

private:
    Form1& m_form;
};

class FileListView : public DropTarget<QListView> {
    Q_OBJECT
public:
    FileListView(Form1& form, DropHandler drop, QWidget* parent);
    void syncSelection();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    Form1& m_form;
    FileListModel* m_model;
    bool m_syncing = false;
};

class DirListView : public DropTarget<QListWidget> {
    Q_OBJECT
public:
    DirListView(Form1& form, DropHandler drop, QWidget* parent);
    void sync();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    Form1& m_form;
    bool m_syncing = false;
};

class DriveListView : public DropTarget<QComboBox> {
    Q_OBJECT
public:
    DriveListView(Form1& form, DropHandler drop, QWidget* parent);
    void sync();

protected:
private:
    Form1& m_form;
    bool m_syncing = false;
};

class TextBoxView : public DropTarget<QPlainTextEdit> {
    Q_OBJECT
public:
    TextBoxView(Form1& form, DropHandler drop, QWidget* parent);
    void syncText();
    void syncSelection();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void followEdit(int position, int removed, int added);
    void selectionToModel();
    // The breaks of Text1's text as it stands (taken again if it changed unseen).
    const TextBreaks& breaks();
    Form1& m_form;
    TextBreaks m_breaks;
    bool m_syncing = false;
    bool m_selectionQueued = false;
};

class LabelView : public DropTarget<QLabel> {
    Q_OBJECT
public:
    LabelView(Form1& form, DropHandler drop, QWidget* parent);
    void sync();

protected:
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void fitFont();
    Form1& m_form;
    bool m_fitting = false;
};

// The text box holds its text's own line ends (CR LF, LF or CR alone); the widget holds
// LF. Positions map between them, each line break counting as the characters it has.
namespace textmap {
QString toView(const QString& model);
// The widget's text of a piece of its document, as its plain text gives it.
QString plainPiece(QString raw);
} // namespace textmap
