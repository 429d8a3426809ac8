#include "settings.h"

#include "cp932.h"
#include "form1.h"
#include "media/mediaplayer.h"
#include "settingsitems.h"

#include <vector>

namespace {

using Items = std::vector<SettingsItem>;

// Reads a whole group; nothing when the stream ends inside it.
std::optional<Items> group(SettingsItemReader* r, int n) {
    if (!r)
        return std::nullopt;
    Items items;
    for (int i = 0; i < n; ++i) {
        auto it = r->next();
        if (!it)
            return std::nullopt;
        items.push_back(*it);
    }
    return items;
}

SettingsItem number(double v) {
    SettingsItem i;
    i.kind = SettingsItem::Kind::Number;
    i.number = v;
    return i;
}

SettingsItem text(const QString& t) {
    SettingsItem i;
    i.kind = SettingsItem::Kind::Text;
    i.text = t;
    return i;
}

SettingsItem flag(bool f) {
    SettingsItem i;
    i.kind = SettingsItem::Kind::Flag;
    i.flag = f;
    return i;
}

void applyNumber(const SettingsItem& item, double& target) {
    if (auto v = item.toNumber())
        target = *v;
}

} // namespace

StoredPlace ReadSettings(Form1& form) {
    StoredPlace out;
    std::optional<SettingsItemReader> reader;
    // Never read whole: a file over the bound is left unread, and one byte past it tells a file
    // that grew meanwhile.
    const QString path = form.AppDir + "init.ini";
    if (auto length = form.fs().length(path); length && *length <= kSettingsBound)
        if (auto bytes = form.fs().readAt(path, 0, kSettingsBound + 1);
            bytes && bytes->size() <= kSettingsBound)
            reader.emplace(cp932::decodeText(*bytes));
    SettingsItemReader* r = reader ? &*reader : nullptr;

    // A: the two pattern lists.
    Items a = group(r, 2).value_or(Items{text(kDefaultMediaPattern), text(kDefaultTextPattern)});
    form.MediaPattern = a[0].toText();
    form.TextPattern = a[1].toText();
    form.AllPattern = form.MediaPattern + ";" + form.TextPattern;

    // B: the window place, each through the leading number of its text form.
    Items b = group(r, 4).value_or(Items{number(0), number(0), number(4935), number(4935)});
    out.window = {b[0].leadingNumber(), b[1].leadingNumber(), b[2].leadingNumber(),
                  b[3].leadingNumber()};

    // C: the bookmarks, each with its button's tag and tooltip.
    Items c = group(r, 3).value_or(Items{text(""), text(""), text("")});
    for (int n = 1; n <= 3; ++n)
        form.setBookmark(n, form.fs().storedPath(c[n - 1].toText()));

    // D: the start directory.
    Items d = group(r, 1).value_or(Items{text(form.AppDir)});
    out.startDirectory = form.fs().storedPath(d[0].toText());

    // E: the repeat switch, then the five counters stored as read.
    Items e = group(r, 6).value_or(
        Items{number(1), number(1), number(1), number(1), number(2), number(0)});
    if (auto f = e[0].toFlag())
        form.m_inf->setChecked(*f);
    if (auto v = e[0].toNumber())
        form.TB.button("Infi")->setPressed(*v); // refuses anything but 0 and 1
    form.ports.player.setPlayCount(form.m_inf->checked() ? 0 : 1);
    applyNumber(e[1], form.ViewState.Dir);
    applyNumber(e[2], form.ViewState.Text);
    applyNumber(e[3], form.ViewState.Label);
    applyNumber(e[4], form.ViewState.MP);
    applyNumber(e[5], form.ViewState.Layout);
    form.mirrorCounters();

    // F1 to F16: one visible flag per toolbar button, mirrored by m_tbvc.
    for (int i = 1; i <= form.TB.count(); ++i) {
        Items f = group(r, 1).value_or(Items{flag(true)});
        if (auto v = f[0].toFlag()) {
            form.m_tbvc[i]->setChecked(*v);
            form.TB.button(i).setVisible(*v);
        }
    }

    // G: the toolbar; H: text auto-save.
    Items g = group(r, 1).value_or(Items{flag(true)});
    if (auto v = g[0].toFlag())
        form.TB.setVisible(*v);
    Items h = group(r, 1).value_or(Items{flag(false)});
    if (auto v = h[0].toFlag())
        form.m_Tas->setChecked(*v);
    return out;
}

QString settingsContent(Form1& form) {
    const QString crlf = "\r\n";
    const Place& w = form.window.place();
    QString s;
    s += settingsText(form.MediaPattern) + crlf;
    s += settingsText(form.TextPattern) + crlf;
    s += settingsTwips(w.left) + ',' + settingsTwips(w.top) + ',' + settingsTwips(w.width) + ',' +
         settingsTwips(w.height) + crlf;
    for (int n = 1; n <= 3; ++n)
        s += settingsText(form.ViewState.path(n)) + crlf;
    s += settingsText(form.Dir1.path()) + crlf;
    s += QString::number(form.TB.button("Infi")->pressed()) + ',' +
         settingsNumber(form.ViewState.Dir) + ',' + settingsNumber(form.ViewState.Text) + crlf;
    s += settingsNumber(form.ViewState.Label) + ',' + settingsNumber(form.ViewState.MP) + ',' +
         settingsNumber(form.ViewState.Layout) + crlf;
    for (int i = 1; i <= form.TB.count(); ++i)
        s += settingsFlag(form.TB.button(i).visible()) + crlf;
    s += settingsFlag(form.TB.visible()) + ',' + settingsFlag(form.m_Tas->checked()) + ',' +
         settingsFlag(form.MP.visible()) + crlf;
    return s;
}

bool WriteSettings(Form1& form) {
    return form.fs().writeAll(form.AppDir + "init.ini", cp932::encodeText(settingsContent(form)));
}
