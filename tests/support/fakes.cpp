#include "fakes.h"

#include "startup.h"
#include "wiring.h"

Rig::Rig(bool attach) {
    fs.addDir(fs.programDir);
    form = std::make_unique<Form1>(
        Ports{fs, PathStyle::windows(), player, dialogs, launcher, random, env});
    if (attach)
        attachHandlers(*form);
    form->window.shown = false;
    for (Control* c : std::initializer_list<Control*>{&form->Text1, &form->Dir1, &form->File1,
                                                      &form->Drive1, &form->MP})
        c->focusPolicy = [this](Control&) { return form->window.shown; };
}

void Rig::start() {
    Form_Load(*form);
    form->window.shown = true;
}

HostRig::HostRig() {
    attachHandlers(form);
    form.CrLf = "\r\n";
    form.TextPattern = "*.txt";
}
