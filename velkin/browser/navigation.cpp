#include "navigation.h"

#include "filekeys.h"
#include "form1.h"

#include <QRegularExpression>

namespace browser {

namespace {

QString normalized(Form1& form, QString path) {
    const QChar sep = form.style().separator();
    while (path.endsWith(sep) && !form.style().isRoot(path) && path.size() > 1)
        path.chop(1);
    return path;
}

std::vector<DirList::Entry> dirEntries(Form1& form, const QString& path, int* current) {
    const PathStyle& st = form.style();
    std::vector<DirList::Entry> out;
    QStringList chain;
    for (QString p = path;; p = st.parentOf(p)) {
        chain.prepend(p);
        if (st.parentOf(p) == p)
            break;
    }
    for (int i = 0; i < chain.size(); ++i)
        out.push_back({chain[i], i});
    *current = int(out.size()) - 1;
    for (const QString& name : form.fs().directories(path).value_or(QStringList()))
        out.push_back({st.join(path, name), int(chain.size())});
    return out;
}

} // namespace

QStringList matching(const QStringList& names, const QString& pattern) {
    // "*.ext" is by far the most common pattern: test it as a suffix, and keep regular
    // expressions for the rest, so a directory of 100 000 files lists at once.
    QStringList suffixes;
    QList<QRegularExpression> res;
    for (QString p : pattern.split(';', Qt::SkipEmptyParts)) {
        p = p.trimmed();
        if (p == "*.*" || p == "*")
            return names;
        const QString rest = p.mid(1);
        if (p.startsWith("*.") && !rest.contains('*') && !rest.contains('?') && !rest.contains('['))
            suffixes.append(rest);
        else
            res.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(p),
                                          QRegularExpression::CaseInsensitiveOption));
    }
    QStringList out;
    for (const QString& n : names) {
        bool hit = false;
        for (const QString& s : suffixes)
            if (n.endsWith(s, Qt::CaseInsensitive) && n.size() > s.size() - 1) {
                hit = true;
                break;
            }
        for (int i = 0; !hit && i < res.size(); ++i)
            hit = res[i].match(n).hasMatch();
        if (hit)
            out.append(n);
    }
    return out;
}

QString driveFromText(Form1& form, const QString& text) {
    // The drive list as last read (F5 reads it again); the system only before the first read.
    const QStringList drives =
        form.Drive1.entries().isEmpty() ? form.fs().drives() : form.Drive1.entries();
    if (form.style().isWindows()) {
        if (text.isEmpty())
            return {};
        for (const QString& d : drives)
            if (d.left(1).compare(text.left(1), Qt::CaseInsensitive) == 0)
                return d;
        return {};
    }
    if (!text.startsWith('/'))
        return {};
    return form.style().driveOf(text, drives);
}

bool setDrive(Form1& form, const QString& text) {
    QString d = driveFromText(form, text);
    if (d.isEmpty())
        return false;
    form.Drive1.setDrive(d);
    return true;
}

bool setDirPath(Form1& form, const QString& path) {
    if (path.isEmpty() || !form.fs().isDirectory(path))
        return false;
    form.Dir1.setPath(normalized(form, path));
    return true;
}

void Drive1_Change(Form1& form) {
    const QString& d = form.Drive1.drive();
    setDirPath(form, form.driveDirectories.value(d, d));
    form.Dir1.setFocus();
}

void Dir1_Change(Form1& form) {
    const QString path = form.Dir1.path();
    form.driveDirectories[driveFromText(form, path)] = path;
    int current = -1;
    auto entries = dirEntries(form, path, &current);
    form.Dir1.setEntries(std::move(entries), current);
    form.File1.setPath(path);
    refreshFiles(form);
}

void Dir1_KeyDown(Form1& form, int keyCode, int /*shift*/) {
    const QString path = form.Dir1.path();
    if (keyCode == 8) {
        int i = path.lastIndexOf(form.style().separator());
        if (i >= 0)
            setDirPath(form, path.left(i + 1));
    } else if (keyCode == 13) {
        int h = form.Dir1.highlighted();
        if (h >= 0 && h < int(form.Dir1.entries().size()))
            setDirPath(form, form.Dir1.entries()[h].path);
    } else if (keyCode == 32) {
        playOrPause(form);
    }
}

void File1_Click(Form1& form) {
    if (form.File1.selectedIndex() < 0)
        return;
    form.SelPath = form.style().join(form.File1.path(), form.File1.selectedName());
    if (form.hooks.classify)
        form.hooks.classify(form.SelPath);
}

void PathMove(Form1& form, const QString& path) {
    const QChar sep = form.style().separator();
    const qsizetype n = path.size();
    for (qsizetype start = n - 1; start >= 1; --start) {
        qsizetype found = path.indexOf(sep, start - 1);
        if (found >= 0) {
            form.DropDir = path.left(found + 1);
            break;
        }
    }
    if (!form.DropDir.isEmpty()) {
        setDrive(form, form.style().isWindows() ? form.DropDir.left(3) : form.DropDir);
        setDirPath(form, form.DropDir);
    }
    refreshDirs(form);
    refreshFiles(form);
}

void startDirectory(Form1& form, const QString& dir) {
    refreshDrives(form);
    setDrive(form, form.style().isWindows() ? dir.left(2) : dir);
    setDirPath(form, dir);
}

void refreshDrives(Form1& form) {
    QStringList drives = form.fs().drives();
    form.Drive1.setEntries(drives);
}

void refreshDirs(Form1& form) {
    if (form.Dir1.path().isEmpty())
        return;
    int current = -1;
    auto entries = dirEntries(form, form.Dir1.path(), &current);
    form.Dir1.setEntries(std::move(entries), current);
}

void refreshFiles(Form1& form) {
    const QString dir = form.File1.path();
    if (dir.isEmpty())
        return;
    auto names = form.fs().files(dir);
    form.File1.setEntries(names ? matching(*names, form.File1.pattern()) : QStringList());
}

void FileRefresh(Form1& form) {
    refreshDrives(form);
    refreshDirs(form);
    refreshFiles(form);
}

void SelectFilesView(Form1& form) {
    QString answer = form.ports.dialogs.input(kPatternPrompt, "Velkin.", form.File1.pattern());
    if (answer.isEmpty())
        return;
    if (answer.endsWith(';'))
        answer.chop(1);
    if (answer.startsWith(';'))
        answer.remove(0, 1);
    form.File1.setPattern(answer);
}

void AllFilesView(Form1& form) {
    form.File1.setPattern("*.*");
}

void attach(Form1& form) {
    form.Drive1.onChange = [&form] { Drive1_Change(form); };
    form.Dir1.onChange = [&form] { Dir1_Change(form); };
    form.File1.onSelectionChange = [&form] { File1_Click(form); };
    form.File1.onPatternChange = [&form] { refreshFiles(form); };
    form.hooks.startDirectory = [&form](const QString& d) { startDirectory(form, d); };
    form.hooks.pathMove = [&form](const QString& p) { PathMove(form, p); };
}

} // namespace browser
