#include "startup.h"

#include "autosave.h"
#include "cp932.h"
#include "form1.h"
#include "settings.h"

namespace {

// Installed: in PREFIX/bin beside PREFIX/share/applications/velkin.desktop, as the install
// puts it. Such a program keeps its files per user even where it could write beside itself
// (root can write /usr/bin), so that nothing of it is left in the prefix when it is removed.
bool installed(Form1& form, const QString& dir) {
    const PathStyle& style = form.style();
    const QString prefix = style.parentOf(dir);
    if (prefix == dir || style.join(prefix, "bin") != dir)
        return false;
    const QString entry =
        style.join(style.join(style.join(prefix, "share"), "applications"), "velkin.desktop");
    return form.fs().canOpen(entry);
}

// The base directory for settings as the XDG rules give it: XDG_CONFIG_HOME when it is an
// absolute path (a relative one is ignored), else HOME/.config; empty without either.
QString configHome(Form1& form) {
    const QString config = form.ports.env.variable("XDG_CONFIG_HOME");
    if (config.startsWith('/'))
        return config;
    const QString home = form.ports.env.variable("HOME");
    return home.startsWith('/') ? form.style().join(home, ".config") : QString();
}

} // namespace

QString appDirectory(Form1& form) {
    FileSystem& fs = form.fs();
    QString dir = fs.programDirectory();
    if (!form.style().isWindows() && (!fs.isWritableDirectory(dir) || installed(form, dir))) {
        const QString config = configHome(form);
        const QString own = form.style().join(config, "velkin");
        if (!config.isEmpty() && fs.makeDirectories(own))
            dir = own;
    }
    return form.style().withTrailingSeparator(dir);
}

namespace {

// A directory this system can show: absolute in its path style and there. Anything else (a
// Windows path on POSIX, "", a relative path, a directory that has gone) would leave the
// browser empty, and an empty browser would be written back for every later start.
bool showable(Form1& form, const QString& dir) {
    const bool absolute = form.style().isWindows()
                              ? dir.size() >= 3 && dir[1] == ':' && dir[2] == '\\'
                              : dir.startsWith('/');
    return absolute && form.fs().isDirectory(dir);
}

} // namespace

void Form_Load(Form1& form) {
    form.Loading = true;
    form.WinDir = form.ports.env.variable("Windir");
    form.CrLf = "\r\n";
    form.AppDir = appDirectory(form);
    if (form.WinDir.isEmpty())
        form.WinDir = "c:\\windows\\";

    StoredPlace stored = ReadSettings(form);
    if (form.m_Tas->checked())
        form.TempKept = !LoadTextBox(form, form.AppDir + "temp.tmp", TextOrigin::Own);
    form.File1.setPattern(form.ViewState.Text == 0 ? form.MediaPattern : form.AllPattern);
    form.window.move(stored.window);
    form.operations.startDirectory(showable(form, stored.startDirectory) ? stored.startDirectory
                                                                         : form.AppDir);

    QString commandLine = form.ports.env.commandLine();
    if (!commandLine.isEmpty())
        form.operations.OpenAndFollow(commandLine);
    form.Loading = false;
}

QStringList Form_Unload(Form1& form) {
    form.operations.unloading();
    if (form.window.state() != Window::State::Normal)
        form.window.setState(Window::State::Normal);
    return writeStateFiles(form, SaveTextBox);
}

QString unwrittenMessage(const QString& path) {
    return QString(kUnwrittenText) + path;
}

bool LoadTextBox(Form1& form, const QString& path, TextOrigin origin) {
    FileSystem& fs = form.fs();
    fs.createIfMissing(path);
    form.TextBuf.clear();
    bool tooLarge = false, read = false;
    // No character takes more than four bytes, so a longer file cannot fit: don't read it.
    if (auto len = fs.length(path); len && *len > form.Text1.maxLength * 4) {
        tooLarge = true;
    } else if (auto bytes = fs.readAll(path)) {
        read = true;
        form.TextBuf =
            origin == TextOrigin::Own ? cp932::decodeText(*bytes) : cp932::decodeGuess(*bytes);
        tooLarge = form.TextBuf.size() > form.Text1.maxLength;
    }
    if (tooLarge || !form.Text1.setText(form.TextBuf)) {
        form.Text1.setText(tooLarge ? QString(kTooLargeText) : QString());
        return false;
    }
    return read;
}

bool SaveTextBox(Form1& form) {
    const QString text = form.Text1.text();
    if (text.endsWith("\r\n"))
        form.Text1.setText(text.chopped(2));
    return writeTempFile(form, text);
}
