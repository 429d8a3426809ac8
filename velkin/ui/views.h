#pragma once

#include <QAbstractListModel>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>

#include <functional>

class Form1;

// Every view of a control accepts dropped files and hands their local paths on.
using DropHandler = std::function<void(const QStringList&)>;
bool acceptsDrop(QDropEvent* e);
QStringList droppedPaths(const QMimeData* mime);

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

class FileListView : public QListView {
    Q_OBJECT
public:
    FileListView(Form1& form, DropHandler drop, QWidget* parent);
    void syncSelection();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    Form1& m_form;
    DropHandler m_drop;
    FileListModel* m_model;
    bool m_syncing = false;
};

class DirListView : public QListWidget {
    Q_OBJECT
public:
    DirListView(Form1& form, DropHandler drop, QWidget* parent);
    void sync();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    Form1& m_form;
    DropHandler m_drop;
    bool m_syncing = false;
};

class DriveListView : public QComboBox {
    Q_OBJECT
public:
    DriveListView(Form1& form, DropHandler drop, QWidget* parent);
    void sync();

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    Form1& m_form;
    DropHandler m_drop;
    bool m_syncing = false;
};

class TextBoxView : public QPlainTextEdit {
    Q_OBJECT
public:
    TextBoxView(Form1& form, DropHandler drop, QWidget* parent);
    void syncText();
    void syncSelection();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    Form1& m_form;
    DropHandler m_drop;
    bool m_syncing = false;
};

class LabelView : public QLabel {
    Q_OBJECT
public:
    LabelView(Form1& form, DropHandler drop, QWidget* parent);
    void sync();

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    Form1& m_form;
    DropHandler m_drop;
};

// The text box holds CR LF line ends; the widget holds LF. Positions map between them.
namespace textmap {
QString toView(const QString& model);
QString toModel(const QString& view);
int viewPos(const QString& model, int modelPos);
int modelPos(const QString& model, int viewPos);
} // namespace textmap
