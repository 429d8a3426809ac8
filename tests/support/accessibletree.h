#pragma once

// A window as a screen reader reads it through Qt's accessibility interfaces: every shown
// node under the window, with its role and name.
#include <QAccessible>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace accessibletree {

struct Node {
    QAccessible::Role role;
    QString name;
    QString objectName;
};

inline void collect(QAccessibleInterface* iface, std::vector<Node>& out, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 32 || iface->state().invisible)
        return;
    out.push_back({iface->role(), iface->text(QAccessible::Name),
                   iface->object() ? iface->object()->objectName() : QString()});
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), out, depth + 1);
}

inline std::vector<Node> read(QWidget* window) {
    std::vector<Node> out;
    collect(QAccessible::queryAccessibleInterface(window), out);
    return out;
}

// The controls a person works: each must say what it is. A list's or a text box's own scroll
// bar is part of the control it scrolls, which is named; a scroll bar of its own is named
// where a test looks for it.
inline bool isControl(QAccessible::Role r) {
    switch (r) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Slider:
    case QAccessible::ComboBox:
    case QAccessible::List:
    case QAccessible::EditableText:
        return true;
    default:
        return false;
    }
}

inline const Node* named(const std::vector<Node>& nodes, const QString& name) {
    for (const Node& n : nodes)
        if (n.name == name)
            return &n;
    return nullptr;
}

// Every control says what it is.
inline void expectEveryControlNamed(const std::vector<Node>& nodes) {
    for (const Node& n : nodes)
        if (isControl(n.role)) {
            EXPECT_FALSE(n.name.trimmed().isEmpty())
                << "unnamed control, role " << int(n.role) << " " << n.objectName.toStdString();
        }
}

// Each of `names` is there, in `role`.
inline void expectRole(const std::vector<Node>& nodes, QAccessible::Role role,
                       const QStringList& names) {
    for (const QString& name : names) {
        const Node* n = named(nodes, name);
        EXPECT_TRUE(n && n->role == role)
            << name.toStdString() << ": " << (n ? int(n->role) : -1) << ", not " << int(role);
    }
}

} // namespace accessibletree
