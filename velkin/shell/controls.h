#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

// Models of the window's controls. Core owns every control's state here; the views
// read it and redraw on changed(). A value with a change handler runs the handler at
// once, inside the step that set it.

struct Place {
    double left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Place&) const = default;
};

class Control : public QObject {
    Q_OBJECT
public:
    explicit Control(QString name) : m_name(std::move(name)) {}
    const QString& name() const { return m_name; }

    bool visible() const { return m_visible; }
    void setVisible(bool v);
    const Place& place() const { return m_place; }
    // Fails (and keeps the last good place) for a negative width or height.
    bool move(const Place& p);

    // Asks for the keyboard focus; fails while the control or its window is not shown.
    bool setFocus();
    std::function<bool(Control&)> focusPolicy; // set by the window: can this take focus now?

signals:
    void changed();
    void focusRequested();

private:
    QString m_name;
    bool m_visible = true;
    Place m_place;
};

class ToolButton : public QObject {
    Q_OBJECT
public:
    enum Style { Plain = 0, Separator = 3, Placeholder = 4 };
    ToolButton(int index, QString key, QString tooltip, int image, Style style)
        : m_index(index), m_key(std::move(key)), m_tooltip(std::move(tooltip)), m_image(image),
          m_style(style) {}

    int index() const { return m_index; }
    const QString& key() const { return m_key; }
    int image() const { return m_image; }
    const QString& tooltip() const { return m_tooltip; }
    void setTooltip(const QString& t);
    int style() const { return m_style; }
    void setStyle(int s);
    int pressed() const { return m_pressed; }
    // Accepts 0 and 1 only, as the toolbar does; false leaves the state as it was.
    bool setPressed(const QVariant& v);
    const QVariant& tag() const { return m_tag; }
    void setTag(const QVariant& t);
    bool visible() const { return m_visible; }
    void setVisible(bool v);

signals:
    void changed();

private:
    int m_index;
    QString m_key, m_tooltip;
    int m_image;
    int m_style;
    int m_pressed = 0;
    QVariant m_tag;
    bool m_visible = true;
};

class Toolbar : public Control {
    Q_OBJECT
public:
    Toolbar() : Control("TB") {}
    ToolButton& add(std::unique_ptr<ToolButton> b);
    int count() const { return int(m_buttons.size()); }
    ToolButton& button(int index) { return *m_buttons.at(index - 1); } // 1-based
    const ToolButton& button(int index) const { return *m_buttons.at(index - 1); }
    ToolButton* button(const QString& key);
    // The toolbar's actual height in twips, as the view reports it.
    double height() const { return m_height; }
    void setHeight(double h);
    // A click on a visible push button reaches the click handler.
    void click(ToolButton& b);
    std::function<void(ToolButton&)> onButtonClick;

private:
    std::vector<std::unique_ptr<ToolButton>> m_buttons;
    double m_height = 420;
};

class MenuItem : public QObject {
    Q_OBJECT
public:
    MenuItem(QString name, QString caption, int index = -1)
        : m_name(std::move(name)), m_caption(std::move(caption)), m_index(index) {}
    const QString& name() const { return m_name; }
    const QString& caption() const { return m_caption; }
    int index() const { return m_index; } // -1 outside an item array
    bool isSeparator() const { return m_caption == "-"; }
    QString shortcut;
    bool checked() const { return m_checked; }
    void setChecked(bool c);
    bool visible() const { return m_visible; }
    void setVisible(bool v);
    MenuItem& add(std::unique_ptr<MenuItem> child);
    const std::vector<std::unique_ptr<MenuItem>>& children() const { return m_children; }
    void click();
    std::function<void(int index)> onClick;

signals:
    void changed();

private:
    QString m_name, m_caption;
    int m_index;
    bool m_checked = false;
    bool m_visible = true;
    std::vector<std::unique_ptr<MenuItem>> m_children;
};

class Label : public Control {
    Q_OBJECT
public:
    Label() : Control("Label1") {}
    const QString& caption() const { return m_caption; }
    void setCaption(const QString& c); // runs onChange
    const QString& tooltip() const { return m_tooltip; }
    void setTooltip(const QString& t);
    std::function<void()> onChange;

private:
    QString m_caption, m_tooltip;
};

class TextBox : public Control {
    Q_OBJECT
public:
    TextBox() : Control("Text1") {}
    const QString& text() const { return m_text; }
    // Fails for a text beyond maxLength, the size the text box holds.
    bool setText(const QString& t);
    // Typing in the view: keeps the model in step without a redraw of the view.
    void userEdited(const QString& t);
    // The same for one edit: length characters at start replaced by added.
    void userReplaced(qsizetype start, qsizetype length, const QString& added);
    int selStart() const { return m_selStart; }
    int selLength() const { return m_selLength; }
    void setSelection(int start, int length);
    void userSelected(int start, int length);
    // The widget lays the whole text out before the window shows: 8 Mi characters (about
    // 10 MiB of Japanese text) show within a second, as bench/large_text.py measures.
    qsizetype maxLength = qsizetype(8) * 1024 * 1024;

signals:
    void textChanged();
    void edited(); // by the user, in the view
    void selectionChanged();

private:
    QString m_text;
    int m_selStart = 0, m_selLength = 0;
};

class DriveList : public Control {
    Q_OBJECT
public:
    DriveList() : Control("Drive1") {}
    const QString& drive() const { return m_drive; }
    // Sets the current drive and runs onChange when it differs.
    void setDrive(const QString& d);
    const QStringList& entries() const { return m_entries; }
    void setEntries(const QStringList& e);
    double height() const { return m_height; }
    void setHeight(double h) { m_height = h; }
    std::function<void()> onChange;

private:
    QString m_drive;
    QStringList m_entries;
    double m_height = 300;
};

class DirList : public Control {
    Q_OBJECT
public:
    struct Entry {
        QString path;
        int depth = 0;
        bool operator==(const Entry&) const = default;
    };
    DirList() : Control("Dir1") {}
    const QString& path() const { return m_path; }
    // Sets the path and runs onChange when it differs.
    void setPath(const QString& p);
    const std::vector<Entry>& entries() const { return m_entries; }
    void setEntries(std::vector<Entry> e, int highlighted);
    int highlighted() const { return m_highlighted; }
    void setHighlighted(int i);
    std::function<void()> onChange;

private:
    QString m_path;
    std::vector<Entry> m_entries;
    int m_highlighted = -1;
};

class FileList : public Control {
    Q_OBJECT
public:
    FileList() : Control("File1") {}
    const QString& path() const { return m_path; }
    void setPath(const QString& p) { m_path = p; }
    const QString& pattern() const { return m_pattern; }
    void setPattern(const QString& p);
    const QStringList& entries() const { return m_entries; }
    void setEntries(QStringList e); // clears the selection
    int selectedIndex() const { return m_selected; }
    // Selecting an entry (or -1) runs onSelectionChange when the index changes.
    bool select(int index);
    QString selectedName() const;
    std::function<void()> onSelectionChange;
    std::function<void()> onPatternChange;

signals:
    void entriesChanged();

private:
    QString m_path, m_pattern = "*.mid;*.txt;*.mp3;*.doc";
    QStringList m_entries;
    int m_selected = -1;
};

class Window : public QObject {
    Q_OBJECT
public:
    enum class State { Normal, Minimized, Maximized };
    const QString& caption() const { return m_caption; }
    void setCaption(const QString& c);
    // Outer place in twips, as the window would have in its normal state.
    const Place& place() const { return m_place; }
    bool move(const Place& p); // refused for a negative width or height
    void placeReported(const Place& p);
    State state() const { return m_state; }
    void setState(State s);
    void stateReported(State s) { m_state = s; }
    double clientWidth = 4815, clientHeight = 4755, outerHeight = 5445;
    bool shown = false;
    void activate();

signals:
    void changed();
    void moved();
    void placeChanged(); // the window was moved or sized on the screen
    void activateRequested();

private:
    QString m_caption = "Velkin.";
    Place m_place;
    State m_state = State::Normal;
};
