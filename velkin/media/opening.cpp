#include "opening.h"

#include "classify.h"
#include "form1.h"
#include "mediaplayer.h"
#include "startup.h"

QString resetWarning(qint64 length) {
    const QString crlf = "\r\n";
    return QString("このファイルは200バイト以下(") + " " + QString::number(length) + ")です。" +
           crlf + "リセット用のファイルである可能性があります。" + crlf +
           "リピートがオンになっていると、無限にリセットをループすることにより、" + crlf +
           "メモリのリソースが足りなくなってしまう可能性があります。" + crlf +
           "再試行を選択すると、リピートをオフにして実行します。";
}

void FileMPSet(Form1& form, const QString& path) {
    FileSystem& fs = form.fs();
    if (!fs.canOpen(path)) {
        form.ports.dialogs.beep();
        return;
    }
    const QString& kind = form.FileKind;
    if (kind == "mid" || kind == "mp3" || kind == "Other Audio") {
        if (kind == "mid" && path.right(4).toLower() == ".mid" && form.repeat()) {
            const qint64 len = fs.length(path).value_or(-1);
            if (len >= 0 && len <= 200) {
                auto answer = form.ports.dialogs.message(resetWarning(len), "Velkin.",
                                                         Dialogs::Buttons::AbortRetryIgnore,
                                                         Dialogs::Answer::Abort);
                if (answer == Dialogs::Answer::Abort)
                    return;
                if (answer == Dialogs::Answer::Retry)
                    form.ToggleRepeat();
            }
        }
        form.ports.player.load(path);
        const QString base = fs.shownText(form.style().baseName(path));
        form.PlayName = base.size() < 4 ? base : base.chopped(4);
        form.FindText = form.LastTitle;
    } else if (kind == "txt") {
        LoadTextBox(form, path);
    } else {
        return;
    }
    form.PlayingTitle = form.Label1.caption();
    form.window.setCaption("Velkin. - " + form.PlayName);
}

void OpenAndFollow(Form1& form, const QString& path) {
    FileStateSet(form, path);
    FileMPSet(form, path);
    if (form.FileKind != "txt")
        form.operations.PathMove(path);
}

void dropFiles(Form1& form, const QStringList& paths) {
    OpenAndFollow(form, paths.isEmpty() ? QString() : paths.last());
    form.window.activate();
}

void File1_LostFocus(Form1& form) {
    if (!form.PlayingTitle.isEmpty())
        form.Label1.setCaption(form.PlayingTitle);
}
