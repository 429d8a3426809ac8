#include "dispatch.h"

#include "bookmarks.h"
#include "form1.h"
#include "search.h"

#include <cmath>

namespace commands {

double stepCounter(double value, double wrap) {
    double next = value + 1;
    return next == wrap ? 0 : next;
}

Launch explorerLaunch(Form1& form) {
    if (form.style().isWindows())
        return {form.WinDir + "\\explorer.exe", {form.Dir1.path()}};
    // Dir1 holds absolute paths, so the argument never reads as an option.
    return {"xdg-open", {form.Dir1.path()}};
}

Launch soundSettingsLaunch(Form1& form) {
    if (form.style().isWindows())
        return {form.WinDir + "\\control.exe", {form.WinDir + "\\system\\mmsys.cpl"}};
    const Launcher& l = form.ports.launcher;
    if (l.exists("pavucontrol"))
        return {"pavucontrol", {}};
    if (l.exists("pavucontrol-qt"))
        return {"pavucontrol-qt", {}};
    if (l.exists("gnome-control-center"))
        return {"gnome-control-center", {"sound"}};
    return {};
}

namespace {

void launch(Form1& form, const Launch& l, Launcher::Show show) {
    if (!l.program.isEmpty())
        form.ports.launcher.start(l.program, l.arguments, show);
}

void layout(Form1& form) {
    form.relayout();
}

} // namespace

void TB_ButtonClick(Form1& form, ToolButton& button) {
    const QString& key = button.key();
    ViewStateRecord& v = form.ViewState;
    if (key == "Path1" || key == "Path2" || key == "Path3") {
        activateBookmark(form, button.index());
    } else if (key == "Find") {
        Text1_KeyDown(form, 114, 0);
    } else if (key == "Expl") {
        launch(form, explorerLaunch(form), Launcher::Show::Normal);
    } else if (key == "Cont") {
        launch(form, soundSettingsLaunch(form), Launcher::Show::Minimized);
    } else if (key == "Infi") {
        form.ToggleRepeat();
    } else if (key == "Dir") {
        v.Dir = std::fabs(v.Dir) - 1;
        form.mirrorCounters();
        layout(form);
    } else if (key == "Text") {
        v.Text = stepCounter(v.Text, 4);
        form.mirrorCounters();
        form.File1.setPattern(v.Text == 0 ? form.MediaPattern : form.AllPattern);
        layout(form);
    } else if (key == "Label") {
        v.Label = stepCounter(v.Label, 4);
        form.mirrorCounters();
        layout(form);
    } else if (key == "MP") {
        v.MP = stepCounter(v.MP, 4);
        form.mirrorCounters();
        layout(form);
        form.MP.setVisible(!form.MP.visible());
        layout(form);
    } else if (key == "Layout") {
        v.Layout = stepCounter(v.Layout, 3);
        form.mirrorCounters();
        layout(form);
    }
}

void mirrorClick(Form1& form, const QString& key) {
    if (ToolButton* b = form.TB.button(key))
        TB_ButtonClick(form, *b);
}

} // namespace commands
