#include "fakes.h"

#include "startup.h"

Rig::Rig(bool attach) {
    fs.addDir(fs.programDir);
    const Ports ports{fs, PathStyle::windows(), player, dialogs, launcher, random, env};
    if (attach) {
        wired = std::make_unique<WiredForm>(ports, operations);
        operations.next = wired.get();
        form = &wired->form;
    } else {
        bare = std::make_unique<Form1>(ports, operations);
        form = bare.get();
    }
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
    form.CrLf = "\r\n";
    form.TextPattern = "*.txt";
}
