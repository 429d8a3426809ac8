#include "controls.h"

void Control::setVisible(bool v) {
    if (m_visible == v)
        return;
    m_visible = v;
    emit changed();
}

bool Control::move(const Place& p) {
    if (p.width < 0 || p.height < 0)
        return false;
    if (!(m_place == p)) {
        m_place = p;
        emit changed();
    }
    return true;
}

bool Control::setFocus() {
    if (!m_visible || (focusPolicy && !focusPolicy(*this)))
        return false;
    emit focusRequested();
    return true;
}

void ToolButton::setTooltip(const QString& t) {
    m_tooltip = t;
    emit changed();
}

void ToolButton::setStyle(int s) {
    m_style = s;
    emit changed();
}

bool ToolButton::setPressed(const QVariant& v) {
    bool ok = false;
    double d = v.toDouble(&ok);
    if (!ok || (d != 0 && d != 1))
        return false;
    m_pressed = int(d);
    emit changed();
    return true;
}

void ToolButton::setTag(const QVariant& t) {
    m_tag = t;
}

void ToolButton::setVisible(bool v) {
    m_visible = v;
    emit changed();
}

ToolButton& Toolbar::add(std::unique_ptr<ToolButton> b) {
    m_buttons.push_back(std::move(b));
    return *m_buttons.back();
}

ToolButton* Toolbar::button(const QString& key) {
    for (auto& b : m_buttons)
        if (b->key() == key)
            return b.get();
    return nullptr;
}

void Toolbar::setHeight(double h) {
    m_height = h;
}

void Toolbar::click(ToolButton& b) {
    if (visible() && b.visible() && b.style() == ToolButton::Plain && onButtonClick)
        onButtonClick(b);
}

void MenuItem::setChecked(bool c) {
    m_checked = c;
    emit changed();
}

void MenuItem::setVisible(bool v) {
    m_visible = v;
    emit changed();
}

MenuItem& MenuItem::add(std::unique_ptr<MenuItem> child) {
    m_children.push_back(std::move(child));
    return *m_children.back();
}

void MenuItem::click() {
    if (onClick)
        onClick(m_index);
}

void Label::setCaption(const QString& c) {
    bool differs = c != m_caption;
    m_caption = c;
    emit changed();
    if (differs && onChange)
        onChange();
}

void Label::setTooltip(const QString& t) {
    m_tooltip = t;
    emit changed();
}

bool TextBox::setText(const QString& t) {
    if (t.size() > maxLength)
        return false;
    m_text = t;
    m_selStart = 0;
    m_selLength = 0;
    emit textChanged();
    return true;
}

void TextBox::userEdited(const QString& t) {
    m_text = t;
    emit edited();
}

void TextBox::userReplaced(qsizetype start, qsizetype length, const QString& added) {
    start = qBound<qsizetype>(0, start, m_text.size());
    m_text.replace(start, qBound<qsizetype>(0, length, m_text.size() - start), added);
    emit edited();
}

void TextBox::setSelection(int start, int length) {
    m_selStart = qBound(0, start, int(m_text.size()));
    m_selLength = qBound(0, length, int(m_text.size()) - m_selStart);
    emit selectionChanged();
}

void TextBox::userSelected(int start, int length) {
    m_selStart = start;
    m_selLength = length;
}

void DriveList::setDrive(const QString& d) {
    if (d == m_drive)
        return;
    m_drive = d;
    emit changed();
    if (onChange)
        onChange();
}

void DriveList::setEntries(const QStringList& e) {
    m_entries = e;
    emit changed();
}

void DirList::setPath(const QString& p) {
    if (p == m_path)
        return;
    m_path = p;
    emit changed();
    if (onChange)
        onChange();
}

void DirList::setEntries(std::vector<Entry> e, int highlighted) {
    m_entries = std::move(e);
    m_highlighted = highlighted;
    emit changed();
}

void DirList::setHighlighted(int i) {
    m_highlighted = i;
    emit changed();
}

void FileList::setPattern(const QString& p) {
    m_pattern = p;
    if (onPatternChange)
        onPatternChange();
}

void FileList::setEntries(QStringList e) {
    m_entries = std::move(e);
    m_selected = -1;
    emit entriesChanged();
}

bool FileList::select(int index) {
    if (index < -1 || index >= m_entries.size())
        return false;
    bool differs = index != m_selected;
    m_selected = index;
    emit changed();
    if (differs && onSelectionChange)
        onSelectionChange();
    return true;
}

QString FileList::selectedName() const {
    return m_selected >= 0 && m_selected < m_entries.size() ? m_entries.at(m_selected) : QString();
}

void Window::setCaption(const QString& c) {
    m_caption = c;
    emit changed();
}

bool Window::move(const Place& p) {
    if (p.width < 0 || p.height < 0)
        return false;
    m_place = p;
    emit moved();
    return true;
}

void Window::placeReported(const Place& p) {
    if (m_place == p)
        return;
    m_place = p;
    emit placeChanged();
}

void Window::setState(State s) {
    m_state = s;
    emit changed();
}

void Window::activate() {
    emit activateRequested();
}
