#include "autosave.h"

#include "cp932.h"
#include "form1.h"
#include "settings.h"
#include "startup.h"

AutoSave::AutoSave(Form1& form, int intervalMs) : m_form(form), m_writer(form.fs()) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &AutoSave::write);
    m_settings = settingsContent(form);
    if (form.m_Tas->checked())
        m_text = form.Text1.text();

    // Everything init.ini and temp.tmp hold; a change that leaves the files as they are is
    // found out when the interval ends.
    auto touch = [this] { touched(); };
    connect(&form.Text1, &TextBox::textChanged, this, touch);
    connect(&form.Text1, &TextBox::edited, this, touch);
    connect(form.m_Tas, &MenuItem::changed, this, touch);
    connect(form.m_inf, &MenuItem::changed, this, touch);
    connect(&form.TB, &Control::changed, this, touch);
    connect(&form.MP, &Control::changed, this, touch);
    connect(&form.Dir1, &Control::changed, this, touch);
    connect(&form.window, &Window::moved, this, touch);
    connect(&form.window, &Window::placeChanged, this, touch);
    for (int i = 1; i <= form.TB.count(); ++i)
        connect(&form.TB.button(i), &ToolButton::changed, this, touch);
}

void AutoSave::stop() {
    m_stopped = true;
    m_timer.stop();
    // The close writes init.ini, and temp.tmp while text auto-save is on and it was loaded.
    std::set<QString> rewritten{m_form.AppDir + "init.ini"};
    if (m_form.m_Tas->checked() && !m_form.TempKept)
        rewritten.insert(m_form.AppDir + "temp.tmp");
    m_writer.finish(rewritten);
}

void AutoSave::touched() {
    if (!m_stopped && !m_timer.isActive())
        m_timer.start();
}

void AutoSave::write() {
    if (m_stopped)
        return;
    const QString ini = m_form.AppDir + "init.ini";
    if (m_writer.takeFailure(ini))
        m_settings.clear(); // written again with the next change
    const QString settings = settingsContent(m_form);
    if (settings != m_settings) {
        m_writer.post(ini, settings, cp932::encodeText);
        m_settings = settings;
    }
    if (!m_form.m_Tas->checked()) {
        m_text.reset(); // what it holds is no longer followed
        return;
    }
    if (m_form.TempKept)
        return;
    const QString temp = m_form.AppDir + "temp.tmp";
    if (m_writer.takeFailure(temp))
        m_text.reset();
    const QString& text = m_form.Text1.text();
    if (m_text != text) {
        m_writer.post(temp, text, textFileBytes);
        m_text = text;
    }
}

QStringList AutoSave::writeNow() {
    if (m_stopped)
        return {};
    stop();
    // The text box keeps its text: the widgets that show it may be gone.
    return writeStateFiles(m_form,
                           [](Form1& form) { return writeTempFile(form, form.Text1.text()); });
}

QByteArray textFileBytes(const QString& text) {
    return cp932::encodeText((text.endsWith("\r\n") ? text.chopped(2) : text) + "\r\n");
}

bool writeTempFile(Form1& form, const QString& text) {
    return form.fs().writeAll(form.AppDir + "temp.tmp", textFileBytes(text));
}

QStringList writeStateFiles(Form1& form, const std::function<bool(Form1&)>& saveText) {
    QStringList unwritten;
    if (!WriteSettings(form))
        unwritten << form.AppDir + "init.ini";
    if (!form.m_Tas->checked())
        return unwritten;
    // Kept: typing over the too-large message cannot go to the file without losing it.
    if (form.TempKept ? form.Text1.text() != kTooLargeText : !saveText(form))
        unwritten << form.AppDir + "temp.tmp";
    return unwritten;
}
