#include "visibility.h"

#include "form1.h"

namespace commands {

void m_tbvc_Click(Form1& form, int i) {
    MenuItem* entry = form.m_tbvc[i];
    entry->setChecked(!entry->checked());
    form.TB.button(i).setVisible(entry->checked());
    TBNulCheck(form);
    form.relayout();
}

void TBNulCheck(Form1& form) {
    struct Group {
        int separator;
        std::initializer_list<int> members;
    };
    static const Group groups[] = {{4, {1, 2, 3}}, {6, {5}}, {9, {7, 8}}, {11, {10}}};
    for (const Group& g : groups) {
        bool any = false;
        for (int m : g.members)
            any = any || form.TB.button(m).visible();
        ToolButton& sep = form.TB.button(g.separator);
        sep.setStyle(any ? ToolButton::Placeholder : ToolButton::Plain);
        sep.setVisible(any);
    }
    for (int i = 1; i <= form.TB.count(); ++i) {
        if (form.TB.button(i).visible()) {
            form.TB.setVisible(true);
            return;
        }
    }
    form.TB.setVisible(false);
}

} // namespace commands
