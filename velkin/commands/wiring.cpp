#include "wiring.h"

#include "bookmarks.h"
#include "classify.h"
#include "dispatch.h"
#include "filekeys.h"
#include "form1.h"
#include "navigation.h"
#include "opening.h"
#include "rreload.h"
#include "search.h"
#include "visibility.h"

namespace {

// Connects every event of the window's controls and menus to its handler.
void attachHandlers(Form1& form) {
    using namespace commands;
    browser::attach(form);
    form.TB.onButtonClick = [&form](ToolButton& b) { TB_ButtonClick(form, b); };

    for (int i = 0; i < 3; ++i) {
        form.m_pj[i]->onClick = [&form](int idx) {
            mirrorClick(form, "Path" + QString::number(idx + 1));
        };
        form.m_fcp[i]->onClick = [&form](int idx) { copyToBookmark(form, idx + 1); };
        form.m_pje[i]->onClick = [&form](int idx) { editBookmark(form, idx + 1); };
    }
    const std::pair<MenuItem*, const char*> mirrors[] = {
        {form.m_exp, "Expl"},   {form.m_compane, "Cont"}, {form.m_inf, "Infi"},
        {form.m_dirbox, "Dir"}, {form.m_Textbox, "Text"}, {form.m_titl, "Label"},
        {form.m_mp, "MP"},      {form.m_lay, "Layout"}};
    for (auto [item, key] : mirrors) {
        QString k = key;
        item->onClick = [&form, k](int) { mirrorClick(form, k); };
    }
    form.m_tser->onClick = [&form](int) { Text1_KeyDown(form, 114, 0); };
    form.m_textref->onClick = [&form](int) { textboxClear(form); };
    form.m_fileref->onClick = [&form](int) { browser::FileRefresh(form); };
    form.m_allfile[0]->onClick = [&form](int) { browser::SelectFilesView(form); };
    form.m_allfile[1]->onClick = [&form](int) { browser::AllFilesView(form); };
    form.m_Tas->onClick = [&form](int) { toggleTextAutoSave(form); };
    for (int i = 1; i <= 16; ++i)
        form.m_tbvc[i]->onClick = [&form](int idx) { m_tbvc_Click(form, idx); };
}

} // namespace

WiredForm::WiredForm(Ports ports) : form(ports, *this) {
    attachHandlers(form);
}

WiredForm::WiredForm(Ports ports, Form1Operations& front) : form(ports, front) {
    attachHandlers(form);
}

AutoSave& WiredForm::startAutoSave(int intervalMs) {
    m_autoSave = std::make_unique<AutoSave>(form, intervalMs);
    return *m_autoSave;
}

void WiredForm::endAutoSave() {
    m_autoSave.reset();
}

void WiredForm::OpenAndFollow(const QString& path) {
    ::OpenAndFollow(form, path);
}

void WiredForm::FileStateSet(const QString& path) {
    ::FileStateSet(form, path);
}

void WiredForm::FileMPSet(const QString& path) {
    ::FileMPSet(form, path);
}

void WiredForm::PathMove(const QString& path) {
    browser::PathMove(form, path);
}

void WiredForm::startDirectory(const QString& dir) {
    browser::startDirectory(form, dir);
}

void WiredForm::RReload() {
    ::RReload(form);
}

void WiredForm::copyToBookmark(int n) {
    commands::copyToBookmark(form, n);
}

// Auto-save starts once start-up is over; until then a change is the close's to write.
void WiredForm::stateChanged() {
    if (m_autoSave)
        m_autoSave->touched();
}

void WiredForm::unloading() {
    if (m_autoSave)
        m_autoSave->stop();
}
