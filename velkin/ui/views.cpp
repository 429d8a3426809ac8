#include "views.h"

#include "caretrest.h"
#include "filekeys.h"
#include "form1.h"
#include "hostnames.h"
#include "icons.h"
#include "keys.h"
#include "navigation.h"
#include "opening.h"
#include "search.h"
#include "twips.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QUrl>

#include <algorithm>

QFont japaneseFont(int points) {
    QFont f;
    f.setFamilies({QString::fromUtf8("ＭＳ ゴシック"), "MS Gothic", "IPAGothic", "IPAexGothic",
                   "Noto Sans Mono CJK JP", "Noto Sans CJK JP", "monospace"});
    f.setPointSize(points);
    f.setStyleHint(QFont::Monospace);
    return f;
}

bool acceptsDrop(QDropEvent* e) {
    if (!e->mimeData()->hasUrls())
        return false;
    e->acceptProposedAction();
    return true;
}

QStringList droppedPaths(const QMimeData* mime) {
    QStringList out;
    for (const QUrl& u : mime->urls())
        if (u.isLocalFile())
            out.append(hostnames::pathFromUrl(u));
    return out;
}

namespace textmap {

QString toView(const QString& model) {
    QString view = model;
    view.replace("\r\n", "\n");
    view.replace('\r', '\n');
    return view;
}

QString plainPiece(QString raw) {
    for (QChar& c : raw)
        switch (c.unicode()) {
        case 0xfdd0: // frame marks
        case 0xfdd1:
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case '\r':
            c = '\n';
            break;
        case QChar::Nbsp:
            c = ' ';
            break;
        default:
            break;
        }
    return raw;
}

} // namespace textmap

// ---- File1

FileListModel::FileListModel(Form1& form, QObject* parent)
    : QAbstractListModel(parent), m_form(form) {}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_form.File1.entries().size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::DisplayRole && index.row() < m_form.File1.entries().size())
        return m_form.fs().shownText(m_form.File1.entries().at(index.row()));
    return {};
}

void FileListModel::reset() {
    beginResetModel();
    endResetModel();
}

FileListView::FileListView(Form1& form, DropHandler drop, QWidget* parent)
    : DropTarget(std::move(drop), parent), m_form(form) {
    setObjectName("File1");
    setAccessibleName(QString::fromUtf8("ファイル"));
    m_model = new FileListModel(form, this);
    setModel(m_model);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection, not the current index: the view makes the first entry current when it
    // takes the focus, and a click below the last entry keeps it so, with nothing selected.
    // File1 has no way to deselect, so a gesture that only deselects (Ctrl with a click or
    // Space) is undone: the view shows File1's entry again.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (m_syncing)
                    return;
                if (!selected.indexes().isEmpty())
                    m_form.File1.select(selected.indexes().first().row());
                syncSelection();
            });
    connect(&form.File1, &FileList::entriesChanged, this, [this] {
        m_syncing = true;
        m_model->reset();
        m_syncing = false;
    });
    connect(&form.File1, &Control::changed, this, &FileListView::syncSelection);
}

void FileListView::syncSelection() {
    const int i = m_form.File1.selectedIndex();
    const QModelIndex want = i >= 0 ? m_model->index(i) : QModelIndex();
    const QModelIndexList shown = selectionModel()->selectedIndexes();
    if (selectionModel()->currentIndex() == want &&
        (want.isValid() ? shown == QModelIndexList{want} : shown.isEmpty()))
        return;
    m_syncing = true;
    if (want.isValid())
        selectionModel()->setCurrentIndex(want, QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clear();
    m_syncing = false;
}

void FileListView::keyPressEvent(QKeyEvent* e) {
    browser::File1_KeyDown(m_form, keys::virtualKey(e), keys::shiftState(e));
    QListView::keyPressEvent(e);
}

void FileListView::focusOutEvent(QFocusEvent* e) {
    // Only the user leaving the list for another control: a box raised inside a handler (or a
    // menu, another window) takes the focus without leaving it, and the handler that raised it
    // has not finished.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        File1_LostFocus(m_form);
    QListView::focusOutEvent(e);
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* e) {
    QListView::mouseDoubleClickEvent(e);
    browser::File1_DblClick(m_form);
}

// ---- Dir1

DirListView::DirListView(Form1& form, DropHandler drop, QWidget* parent)
    : DropTarget(std::move(drop), parent), m_form(form) {
    setObjectName("Dir1");
    setAccessibleName(QString::fromUtf8("フォルダー"));
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_syncing && row >= 0)
            m_form.Dir1.setHighlighted(row);
    });
    // Dir1 always holds an entry: a gesture that only deselects (Ctrl with a click) is undone.
    // A move selects before it reports the new row, so only an empty selection is answered.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_syncing && selectedItems().isEmpty())
            sync();
    });
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int r = row(item);
        if (r >= 0 && r < int(m_form.Dir1.entries().size()))
            browser::setDirPath(m_form, m_form.Dir1.entries()[r].path);
    });
    connect(&form.Dir1, &Control::changed, this, &DirListView::sync);
}

void DirListView::sync() {
    m_syncing = true;
    const auto& entries = m_form.Dir1.entries();
    if (count() != int(entries.size()) ||
        (count() && item(0)->data(Qt::UserRole).toString() != entries[0].path) ||
        (count() && item(count() - 1)->data(Qt::UserRole).toString() != entries.back().path)) {
        clear();
        const QChar sep = m_form.style().separator();
        const QIcon folder(icons::folderPicture());
        for (const auto& en : entries) {
            QString name = en.path.mid(en.path.lastIndexOf(sep, en.path.size() - 2) + 1);
            if (name.isEmpty() || m_form.style().isRoot(en.path))
                name = en.path;
            const QString shown = m_form.fs().shownText(name);
            auto* it = new QListWidgetItem(QString(en.depth * 2, ' ') + shown, this);
            it->setData(Qt::UserRole, en.path);
            it->setData(Qt::AccessibleTextRole, shown); // the indent is only drawn
            it->setIcon(folder);
        }
    }
    setCurrentRow(m_form.Dir1.highlighted());
    m_syncing = false;
}

void DirListView::keyPressEvent(QKeyEvent* e) {
    const int vk = keys::virtualKey(e);
    browser::Dir1_KeyDown(m_form, vk, keys::shiftState(e));
    if (vk != 13) // Enter has been handled; the list's own activation would do it twice
        QListWidget::keyPressEvent(e);
}

// ---- Drive1

DriveListView::DriveListView(Form1& form, DropHandler drop, QWidget* parent)
    : DropTarget(std::move(drop), parent), m_form(form) {
    setObjectName("Drive1");
    setAccessibleName(QString::fromUtf8("ドライブ"));
    connect(this, &QComboBox::activated, this, [this](int i) {
        if (!m_syncing && i >= 0 && i < m_form.Drive1.entries().size())
            browser::setDrive(m_form, m_form.Drive1.entries().at(i));
    });
    connect(&form.Drive1, &Control::changed, this, &DriveListView::sync);
}

void DriveListView::sync() {
    m_syncing = true;
    QStringList items, shown;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    for (const QString& d : m_form.Drive1.entries())
        shown << m_form.fs().shownText(d);
    if (items != shown) {
        clear();
        addItems(shown);
    }
    setCurrentIndex(int(m_form.Drive1.entries().indexOf(m_form.Drive1.drive())));
    m_syncing = false;
}

// ---- Text1

TextBoxView::TextBoxView(Form1& form, DropHandler drop, QWidget* parent)
    : DropTarget(std::move(drop), parent), m_form(form) {
    setObjectName("Text1");
    setAccessibleName(QString::fromUtf8("テキスト"));
    // Tab and Shift+Tab move on, as in a Windows multi-line box; Ctrl+Tab types a tab.
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    new CaretRest(this);
    // The document says what each edit changed: the model follows that piece alone.
    connect(document(), &QTextDocument::contentsChange, this, [this](int at, int gone, int in) {
        if (!m_syncing)
            followEdit(at, gone, in);
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TextBoxView::selectionToModel);
    connect(this, &QPlainTextEdit::selectionChanged, this, &TextBoxView::selectionToModel);
    connect(&form.Text1, &TextBox::textChanged, this, &TextBoxView::syncText);
    connect(&form.Text1, &TextBox::selectionChanged, this, &TextBoxView::syncSelection);
}

const TextBreaks& TextBoxView::breaks() {
    if (m_breaks.textLength() != m_form.Text1.text().size())
        m_breaks.reset(m_form.Text1.text());
    return m_breaks;
}

void TextBoxView::followEdit(int at, int gone, int in) {
    // The counts may cover more than changed (the document's last paragraph end, a format
    // change over a whole block): bound them by both lengths, and where they still disagree
    // take the rest from the place on; the edit keeps only what differs.
    const qsizetype before = breaks().viewLength();
    const qsizetype after = document()->characterCount() - 1;
    const qsizetype from = std::clamp<qsizetype>(at, 0, std::min(before, after));
    qsizetype removed = std::min<qsizetype>(gone, before - from);
    qsizetype added = std::min<qsizetype>(in, after - from);
    if (before - removed + added != after) {
        removed = before - from;
        added = after - from;
    }
    QTextCursor piece(document());
    piece.setPosition(int(from));
    piece.setPosition(int(from + added), QTextCursor::KeepAnchor);
    const TextBreaks::Edit e = m_breaks.edit(m_form.Text1.text(), from, removed,
                                             textmap::plainPiece(piece.selectedText()));
    if (!e.empty())
        m_form.Text1.userReplaced(e.start, e.removed, e.added);
    selectionToModel();
    // An undo puts the caret back after its edit without a signal when the caret's place
    // comes out as before: once the step is over, take it again.
    if (!m_selectionQueued) {
        m_selectionQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_selectionQueued = false;
                selectionToModel();
            },
            Qt::QueuedConnection);
    }
}

void TextBoxView::selectionToModel() {
    // Each line break of the widget is one of the text box's, CR LF, LF or CR alone. While the
    // document has an edit the model has not yet taken, its own report brings the selection.
    if (m_syncing || breaks().viewLength() != document()->characterCount() - 1)
        return;
    const QTextCursor c = textCursor();
    const qsizetype start = m_breaks.toText(c.selectionStart());
    m_form.Text1.userSelected(int(start), int(m_breaks.toText(c.selectionEnd()) - start));
}

void TextBoxView::syncText() {
    m_syncing = true;
    setPlainText(textmap::toView(m_form.Text1.text()));
    m_breaks.reset(m_form.Text1.text());
    m_syncing = false;
    syncSelection();
}

void TextBoxView::syncSelection() {
    m_syncing = true;
    const TextBreaks& b = breaks();
    QTextCursor c = textCursor();
    c.setPosition(int(b.toView(m_form.Text1.selStart())));
    c.setPosition(int(b.toView(m_form.Text1.selStart() + m_form.Text1.selLength())),
                  QTextCursor::KeepAnchor);
    setTextCursor(c);
    m_syncing = false;
}

void TextBoxView::keyPressEvent(QKeyEvent* e) {
    const int vk = keys::virtualKey(e);
    if (vk == 114) {
        commands::Text1_KeyDown(m_form, vk, keys::shiftState(e));
        return;
    }
    if (e->key() == Qt::Key_Tab && e->modifiers() == Qt::ControlModifier) {
        insertPlainText("\t");
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

// ---- Label1

LabelView::LabelView(Form1& form, DropHandler drop, QWidget* parent)
    : DropTarget(std::move(drop), parent), m_form(form) {
    setObjectName("Label1");
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    setFrameShape(QFrame::StyledPanel);
    // One line of the 9-point font and the frame fit the label's lowest height (230 twips).
    setContentsMargins(0, 0, 0, 0);
    setMargin(0);
    connect(&form.Label1, &Control::changed, this, &LabelView::sync);
}

void LabelView::changeEvent(QEvent* e) {
    DropTarget<QLabel>::changeEvent(e);
    if (e->type() == QEvent::FontChange && !m_fitting)
        fitFont();
}

void LabelView::fitFont() {
    // One whole line, descenders and underscores included, inside the frame at the label's
    // lowest height (230 twips): a font whose measured line is taller there gets the largest
    // pixel size that fits.
    const int room = twips::toPixels(230) - 2 * frameWidth();
    QFont f = font();
    if (QFontMetrics(f).ascent() + QFontMetrics(f).descent() <= room)
        return;
    for (int size = QFontInfo(f).pixelSize() - 1; size > 6; --size) {
        f.setPixelSize(size);
        const QFontMetrics m(f);
        if (m.ascent() + m.descent() <= room)
            break;
    }
    m_fitting = true;
    setFont(f);
    m_fitting = false;
}

void LabelView::paintEvent(QPaintEvent* e) {
    // The line from the top of the contents by the font's own metrics: the label's text
    // document set it lower, and the bottom of its descenders fell outside.
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(contentsRect(), int(alignment()) | Qt::TextWordWrap, text());
}

void LabelView::sync() {
    setText(QString(m_form.Label1.caption()).replace("\r\n", "\n"));
    setToolTip(m_form.Label1.tooltip());
}
