#include "filekeys.h"

#include "form1.h"
#include "media/mediaplayer.h"
#include "navigation.h"

namespace browser {

void File1_DblClick(Form1& form) {
    if (form.File1.selectedIndex() != -1)
        form.operations.FileMPSet(form.SelPath);
}

void playOrPause(Form1& form) {
    MediaPlayer& p = form.ports.player;
    if (p.playState() == 2)
        p.pause();
    else
        p.play();
}

void rewindAndStop(Form1& form) {
    form.ports.player.setPosition(0);
    form.ports.player.stop();
}

void deleteSelected(Form1& form) {
    const QString name = form.File1.selectedName();
    const QString question =
        "'" + form.fs().shownText(name) + kDeleteQuestion + form.CrLf + kDeleteNote;
    if (form.ports.dialogs.message(question, "Velkin.", Dialogs::Buttons::YesNo,
                                   Dialogs::Answer::Yes) != Dialogs::Answer::Yes)
        return;
    // Windows: a separator after paths of four or more characters (C:\ has its own).
    const QString path = form.style().join(form.Dir1.path(), name);
    const int index = form.File1.selectedIndex();
    FileSystem& fs = form.fs();
    // The loaded file stays, as the question promises, even where the system would
    // let an open file go.
    const QString loaded = form.ports.player.loadedPath();
    const bool playing = !loaded.isEmpty() && fs.sameFile(path, loaded);
    if (!name.isEmpty() && !playing)
        fs.remove(path);
    refreshFiles(form);
    form.File1.select(index);
}

void File1_KeyDown(Form1& form, int keyCode, int shift) {
    switch (keyCode) {
    case 8:
        Dir1_KeyDown(form, 8, shift);
        form.File1.select(0);
        break;
    case 13:
        File1_DblClick(form);
        break;
    case 32:
        playOrPause(form);
        break;
    case 46:
        deleteSelected(form);
        break;
    case 67:
        if (shift == 6)
            form.operations.copyToBookmark(1);
        break;
    case 110:
    case 190:
        rewindAndStop(form);
        break;
    default:
        break;
    }
}

} // namespace browser
