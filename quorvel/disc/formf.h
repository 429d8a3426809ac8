#pragma once

#include "mcidevice.h"
#include "ports.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// quorvel's window F: its controls as models, its variables and its handlers.
class FormF : public QObject {
    Q_OBJECT
public:
    FormF(CdDevice& device, RandomSource& random);

    // Controls.
    struct ToolbarButton {
        QString tooltip;
        int pressed = 0;
    };
    std::array<ToolbarButton, 3> Toolbar1{{{"Reload"}, {"TrackList"}, {"Random"}}};
    struct DriveListModel {
        QStringList entries;
        int current = -1;
        QString drive() const {
            return current >= 0 && current < entries.size() ? entries[current] : QString();
        }
    } Drive1;
    MciDevice M;
    QString Info;              // panel 1 of the status bar
    std::array<QString, 11> z; // captions of z(1)..z(10); index 0 unused
    double zWidth = 1935;      // width of the track buttons, twips
    struct ScrollBar {
        int min = 1, max = 10, value = 1;
        bool visible = true;
        double left = 1920, width = 255;
    } x;
    double left = 0, top = 0;
    double clientWidth = 2175;
    double outerHeight = 1485;

    // Variables.
    std::array<QString, 100> TrackText;
    int ListMode = 0;
    int RandomMode = 0;

    // Handlers.
    void Form_Load();
    void DiscLoad();
    void TrackClear();
    void x_Change();
    void x_Scroll() { x_Change(); }
    void setScrollValue(int v); // the user or the program moves the bar
    void z_Click(int i);
    void Drive1_Change();
    void selectDrive(int index); // the user picks a drive
    void rreload();
    void M_PrevClick();
    void M_NextClick();
    void M_PauseClick();
    void M_PlayCompleted();
    void M_StopCompleted();
    void M_StatusUpdate();
    void Toolbar1_ButtonClick(int index);
    void Form_Unload();

    int randomPick();

    static QString trackCaption(int track, int minutes, int seconds);
    static QString statusText(int track, int minutes, int seconds, int lengthMinutes,
                              int lengthSeconds);

signals:
    void changed(); // any control changed: views redraw

private:
    void setScrollMax(int max);
    RandomSource& m_random;
};
