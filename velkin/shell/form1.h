#pragma once

#include "controls.h"
#include "filesystem.h"
#include "form1operations.h"
#include "pathstyle.h"
#include "ports.h"
#include "viewstate.h"

#include <QHash>

class MediaPlayer;

// Everything from outside that the window's behaviour uses.
struct Ports {
    FileSystem& fs;
    PathStyle style;
    MediaPlayer& player;
    Dialogs& dialogs;
    Launcher& launcher;
    Random& random;
    Environment& env;
};

// The main window: its controls, menus, toolbar, ViewState and window variables.
class Form1 {
public:
    // operations is called as the handlers run, never while Form1 is built.
    Form1(Ports ports, Form1Operations& operations);
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    Ports ports;
    // The calls into the other parts: the layout engine, the browser, opening, auto-save.
    Form1Operations& operations;
    FileSystem& fs() { return ports.fs; }
    const PathStyle& style() const { return ports.style; }

    // Controls, in the order of the window's definition.
    Window window;
    Toolbar TB;
    TextBox Text1;
    Control MP{"MP"};
    FileList File1;
    DriveList Drive1;
    DirList Dir1;
    Label Label1;

    // Menus: the two top-level menus and named items.
    MenuItem a13{"a13", "Menu"};
    MenuItem m_opt{"m_opt", "Option"};
    MenuItem* m_pj[3]{};
    MenuItem* m_fcp[3]{};
    MenuItem* m_pje[3]{};
    MenuItem* m_allfile[2]{};
    MenuItem* m_tbvc[17]{};
    MenuItem *m_pjcr{}, *m_fc{}, *m_exp{}, *m_tser{}, *m_textref{}, *m_fileref{};
    MenuItem *m_inf{}, *m_vis{}, *m_dirbox{}, *m_Textbox{}, *m_titl{}, *m_mp{}, *m_lay{};
    MenuItem *m_pj0{}, *m_Tas{}, *m_tbv{}, *m_compane{};
    // Looks an item up by name, and by index for item arrays.
    MenuItem* item(const QString& name, int index = -1);

    ViewStateRecord ViewState;

    // Window variables.
    QString WinDir, AppDir, CrLf, FileKind, SelPath, PlayName, TextBuf, FindText, DropDir;
    QString AllPattern, MediaPattern, TextPattern;
    bool Loading = false;
    // temp.tmp could not be loaded whole at start-up (too large, unreadable): it stays as it
    // is for the whole run.
    bool TempKept = false;
    QString PlayingTitle, LastTitle;

    // The repeat switch: the check mark of m_inf.
    bool repeat() const { return m_inf->checked(); }
    void ToggleRepeat();
    // Sets the player's play count from the pressed state v of Infi: |v - 1|.
    void playCountFromInfi();
    // Bookmark n (1 to 3) with its button's tag and tooltip.
    void setBookmark(int n, const QString& path);
    // Copies the five counters onto the tags of their buttons.
    void mirrorCounters();

    // Drive roots with the last directory shown on each during this run.
    QHash<QString, QString> driveDirectories;
    void Form_Resize();
    // Runs the layout engine; commands call it after changing what it reads.
    void relayout();

private:
    void buildToolbar();
    void buildMenus();
};
