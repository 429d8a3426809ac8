#include "bookmarks.h"

#include "form1.h"
#include "navigation.h"

namespace commands {

void editBookmark(Form1& form, int n) {
    const QString prompt = QString::number(n) + kEditPrompt1 + form.CrLf + kEditPrompt2;
    // Offered as it reads; taken back as the directory shown when it comes back as offered
    // (its twin of the same text stays apart), else as typed, in the spelling that exists.
    const QString dir = form.Dir1.path();
    const QString offered = form.fs().shownText(dir);
    const QString answer = form.ports.dialogs.input(prompt, "Velkin.", offered);
    if (answer.isEmpty())
        return;
    form.setBookmark(n, answer == offered ? dir : form.fs().storedPath(answer));
}

void activateBookmark(Form1& form, int n) {
    if (form.ViewState.path(n).isEmpty())
        editBookmark(form, n);
    else
        jumpToBookmark(form, n);
}

void jumpToBookmark(Form1& form, int n) {
    const QString bookmark = form.ViewState.path(n);
    browser::setDrive(form, form.style().isWindows() ? bookmark.left(3) : bookmark);
    browser::setDirPath(form, bookmark);
}

void copyToBookmark(Form1& form, int n) {
    Dialogs& dialogs = form.ports.dialogs;
    if (form.File1.selectedIndex() == -1) {
        dialogs.beep();
        return;
    }
    const QString bookmark = form.ViewState.path(n);
    if (bookmark.isEmpty()) {
        dialogs.beep();
        return;
    }
    const QChar sep = form.style().separator();
    const QString dir = form.Dir1.path();
    const QString sourceDir = form.style().isWindows() ? (dir.size() >= 4 ? dir + sep : dir)
                                                       : form.style().withTrailingSeparator(dir);
    const QString targetDir = bookmark.endsWith(sep) ? bookmark : bookmark + sep;
    if (targetDir == sourceDir)
        return;
    const QString name = form.File1.selectedName();
    const QString source = sourceDir + name;
    const FileSystem& fs = form.fs();
    const QString question = "[" + fs.shownText(source) + "] を、" + form.CrLf + "パス" +
                             QString::number(n) + "番の[" + fs.shownText(bookmark) +
                             "] にコピーしますか？";
    if (dialogs.message(question, "Velkin.", Dialogs::Buttons::YesNoCancel, Dialogs::Answer::Yes) !=
        Dialogs::Answer::Yes)
        return;
    // The file system refuses a copy onto the source itself under another name.
    form.fs().copy(source, targetDir + name);
}

} // namespace commands
