#include "form1.h"

#include "media/mediaplayer.h"

#include <cmath>

namespace {

struct ButtonDef {
    const char* key;
    const char* tooltip;
    int image;
    ToolButton::Style style;
    const char* caption; // of its m_tbvc entry
};

constexpr ButtonDef kButtons[16] = {
    {"Path1", "", 2, ToolButton::Plain, "Path1"},
    {"Path2", "", 3, ToolButton::Plain, "Path2"},
    {"Path3", "", 4, ToolButton::Plain, "Path3"},
    {"A.P", "", 0, ToolButton::Separator, "sepa"},
    {"Find", "", 13, ToolButton::Plain, "Search"},
    {"A.F", "", 0, ToolButton::Separator, "sepa"},
    {"Expl", "Explorer", 5, ToolButton::Plain, "Explorer"},
    {"Cont", "Control panel", 6, ToolButton::Plain, "Control Panel"},
    {"A.EC", "", 0, ToolButton::Separator, "sepa"},
    {"Infi", "Repeat", 1, ToolButton::Plain, "Repeat"},
    {"A.I", "", 0, ToolButton::Separator, "sepa"},
    {"Dir", "Drive & Dir Box Visible", 7, ToolButton::Plain, "Dirbox"},
    {"Text", "TextBox", 8, ToolButton::Plain, "Textbox"},
    {"Label", "Title Label", 12, ToolButton::Plain, "TitleLabel"},
    {"MP", "Media", 14, ToolButton::Plain, "MediaPlayer"},
    {"Layout", "Layout", 11, ToolButton::Plain, "Layout"},
};

MenuItem* add(MenuItem& parent, const QString& name, const QString& caption, int index = -1,
              const QString& shortcut = {}) {
    MenuItem& m = parent.add(std::make_unique<MenuItem>(name, caption, index));
    m.shortcut = shortcut;
    return &m;
}

MenuItem* find(MenuItem& root, const QString& name, int index) {
    if (root.name() == name && root.index() == index)
        return &root;
    for (auto& c : root.children())
        if (MenuItem* m = find(*c, name, index))
            return m;
    return nullptr;
}

} // namespace

Form1::Form1(Ports p, Form1Operations& o) : ports(p), operations(o) {
    buildToolbar();
    buildMenus();
    Label1.onChange = [this] { Label1.setTooltip(Label1.caption()); };
    // Design places, before the first layout replaces them.
    TB.move({0, 0, 4815, 420});
    Text1.move({480, 960, 2295, 495});
    MP.move({480, 3600, 2895, 1050});
    File1.move({1680, 1800, 1575, 1710});
    Drive1.move({120, 1800, 1455, 300});
    Dir1.move({120, 2160, 1455, 1350});
    Label1.move({0, 420, 4815, 230});
}

void Form1::buildToolbar() {
    for (int i = 0; i < 16; ++i) {
        const ButtonDef& d = kButtons[i];
        ToolButton& b = TB.add(std::make_unique<ToolButton>(
            i + 1, d.key, QString::fromUtf8(d.tooltip), d.image, d.style));
        if (b.key() == "Infi")
            b.setPressed(1);
    }
    TB.button("Label")->setTag(QString("2"));
    TB.button("Layout")->setTag(QString("0"));
}

void Form1::buildMenus() {
    m_pjcr = add(a13, "m_pjcr", "PathJump");
    for (int i = 0; i < 3; ++i)
        m_pj[i] = add(*m_pjcr, "m_pj", QString("Jump to Path%1").arg(i + 1), i);
    m_fc = add(a13, "m_fc", "FileCopy");
    for (int i = 0; i < 3; ++i)
        m_fcp[i] = add(*m_fc, "m_fcp", QString("Copy to Path%1").arg(i + 1), i);
    add(a13, "dummy4", "-");
    m_exp = add(a13, "m_exp", "Explorer");
    m_tser = add(a13, "m_tser", "Textbox Search", -1, "F3");
    m_tser->setVisible(false);
    m_textref = add(a13, "m_textref", "Textbox Clear");
    m_fileref = add(a13, "m_fileref", "File Refresh", -1, "F5");
    add(a13, "dummy11", "-");
    m_allfile[0] = add(a13, "m_allfile", "SelectFilesView", 0);
    m_allfile[1] = add(a13, "m_allfile", "AllFilesView", 1);

    m_inf = add(m_opt, "m_inf", "Repeat");
    m_inf->setChecked(true);
    add(m_opt, "dummy0", "-");
    m_vis = add(m_opt, "m_vis", "Layout");
    m_dirbox = add(*m_vis, "m_dirbox", "Dirbox", -1, "Ctrl+F5");
    m_Textbox = add(*m_vis, "m_Textbox", "Textbox", -1, "Ctrl+F6");
    m_titl = add(*m_vis, "m_titl", "TitleLabel", -1, "Ctrl+F7");
    m_mp = add(*m_vis, "m_mp", "MediaPlayer", -1, "Ctrl+F8");
    m_lay = add(*m_vis, "m_lay", "Layout", -1, "Ctrl+F9");
    m_pj0 = add(m_opt, "m_pj0", "PathJumpEdit");
    for (int i = 0; i < 3; ++i)
        m_pje[i] = add(*m_pj0, "m_pje", QString("Edit Path%1").arg(i + 1), i);
    m_Tas = add(m_opt, "m_Tas", "TextAutoSave");
    m_tbv = add(m_opt, "m_tbv", "Toolbar Visible");
    m_tbvc[0] = add(*m_tbv, "m_tbvc", "dumy", 0);
    m_tbvc[0]->setVisible(false);
    for (int i = 1; i <= 16; ++i) {
        m_tbvc[i] = add(*m_tbv, "m_tbvc", QString::fromUtf8(kButtons[i - 1].caption), i);
        m_tbvc[i]->setChecked(true);
        if (i == 4 || i == 6 || i == 9 || i == 11)
            m_tbvc[i]->setVisible(false);
    }
    add(m_opt, "dummy10", "-");
    m_compane = add(m_opt, "m_compane", "Control Panel");
}

MenuItem* Form1::item(const QString& name, int index) {
    if (MenuItem* m = find(a13, name, index))
        return m;
    return find(m_opt, name, index);
}

void Form1::ToggleRepeat() {
    m_inf->setChecked(!m_inf->checked());
    TB.button("Infi")->setPressed(m_inf->checked() ? 1 : 0);
    playCountFromInfi();
}

void Form1::playCountFromInfi() {
    ports.player.setPlayCount(std::abs(TB.button("Infi")->pressed() - 1));
}

void Form1::setBookmark(int n, const QString& path) {
    ViewState.path(n) = path;
    ToolButton* b = TB.button(QString("Path%1").arg(n));
    b->setTag(path);
    b->setTooltip(fs().shownText(path));
}

void Form1::mirrorCounters() {
    TB.button("Dir")->setTag(ViewState.Dir);
    TB.button("Text")->setTag(ViewState.Text);
    TB.button("Label")->setTag(ViewState.Label);
    TB.button("MP")->setTag(ViewState.MP);
    TB.button("Layout")->setTag(ViewState.Layout);
    operations.stateChanged();
}

void Form1::Form_Resize() {
    relayout();
}

void Form1::relayout() {
    operations.RReload();
}
