#include "navigation.h"

#include "filekeys.h"
#include "form1.h"

#include "namepattern.h"

namespace browser {

namespace {

QString normalized(Form1& form, QString path) {
    const QChar sep = form.style().separator();
    while (path.endsWith(sep) && !form.style().isRoot(path) && path.size() > 1)
        path.chop(1);
    return path;
}

std::vector<DirList::Entry> dirEntries(Form1& form, const QString& path,
                                       const QStringList& subdirectories, int* current) {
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
    for (const QString& name : subdirectories)
        out.push_back({st.join(path, name), int(chain.size())});
    return out;
}

// One read of the directory for both lists.
void showListing(Form1& form, const QString& path, bool dirs, bool files) {
    auto listing = form.fs().list(path, form.File1.pattern());
    if (dirs) {
        int current = -1;
        auto entries =
            dirEntries(form, path, listing ? listing->directories : QStringList(), &current);
        form.Dir1.setEntries(std::move(entries), current);
    }
    if (files)
        form.File1.setEntries(listing ? std::move(listing->files) : QStringList());
}

} // namespace

QStringList matching(const QStringList& names, const QString& pattern) {
    return NamePattern(pattern).filtered(names);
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
    form.File1.setPath(path);
    showListing(form, path, true, true);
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
    form.operations.FileStateSet(form.SelPath);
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
    refreshLists(form);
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
    if (!form.Dir1.path().isEmpty())
        showListing(form, form.Dir1.path(), true, false);
}

void refreshFiles(Form1& form) {
    if (!form.File1.path().isEmpty())
        showListing(form, form.File1.path(), false, true);
}

void refreshLists(Form1& form) {
    const QString& dir = form.Dir1.path();
    if (!dir.isEmpty() && dir == form.File1.path())
        showListing(form, dir, true, true);
    else {
        refreshDirs(form);
        refreshFiles(form);
    }
}

void FileRefresh(Form1& form) {
    refreshDrives(form);
    refreshLists(form);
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
}

} // namespace browser
