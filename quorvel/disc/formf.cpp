#include "formf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
QString two(int n) {
    return QString("%1").arg(n, 2, 10, QChar('0'));
}
} // namespace

FormF::FormF(CdDevice& device, RandomSource& random) : M(device), m_random(random) {
    z[1] = "[00]00:00";
    for (int i = 2; i <= 10; ++i)
        z[i] = "Command1";
    M.PrevClick = [this] { M_PrevClick(); };
    M.NextClick = [this] { M_NextClick(); };
    M.PauseClick = [this] { M_PauseClick(); };
    M.PlayCompleted = [this] { M_PlayCompleted(); };
    M.StopCompleted = [this] { M_StopCompleted(); };
    M.StatusUpdate = [this] { M_StatusUpdate(); };
    M.setUpdateInterval(1000);
}

QString FormF::trackCaption(int track, int minutes, int seconds) {
    return "[" + two(track) + "]" + two(minutes) + ":" + two(seconds);
}

QString FormF::statusText(int track, int minutes, int seconds, int lm, int ls) {
    return "[" + two(track) + "]" + two(minutes) + ":" + two(seconds) + "(" + two(lm) + ":" +
           two(ls) + ")";
}

void FormF::Form_Load() {
    left = 0;
    top = 0;
    for (int i = 0; i < Drive1.entries.size(); ++i) {
        Drive1.current = i;
        M.setCommand("Close");
        M.FileName = Drive1.drive();
        M.setCommand("Open");
        if (M.tracks() > 0)
            break;
    }
    DiscLoad();
    emit changed();
    // The first status check runs now rather than a whole interval later, so a disc
    // sounds as soon as it is read.
    M.statusTick();
}

void FormF::DiscLoad() {
    M.setCommand("Stop");
    M.setCommand("Close");
    M.setCommand("Open");
    M.TimeFormat = 10;
    TrackClear();
    const int n = M.tracks();
    if (n == 0) {
        Info = "No disk";
        emit changed();
        return;
    }
    setScrollMax(n - 9);
    // An audio CD has at most 99 tracks; a device that reports more gets 99 cells.
    for (int t = 1; t <= std::min(n, 99); ++t) {
        M.setTrack(t);
        const quint32 len = M.trackLength();
        TrackText[t] = trackCaption(t, int(len & 0xFF), int(len >> 8 & 0xFF));
        if (t <= 10)
            z[t] = TrackText[t];
    }
    x.visible = n > 10;
    M.setTrack(1);
    rreload();
    emit changed();
}

void FormF::TrackClear() {
    x.visible = false;
    for (int i = 1; i <= 10; ++i)
        z[i].clear();
    emit changed();
}

void FormF::setScrollMax(int max) {
    // A range that ends below its start (fewer than 10 tracks) is kept at one page.
    x.max = std::max(max, x.min);
    if (x.value > x.max)
        setScrollValue(x.max);
}

void FormF::setScrollValue(int v) {
    v = std::clamp(v, x.min, x.max);
    if (v == x.value)
        return;
    x.value = v;
    x_Change();
}

void FormF::x_Change() {
    // Cells past this disc's tracks may hold an earlier disc's captions.
    const int last = std::min(M.tracks(), int(TrackText.size()) - 1);
    for (int i = 1; i <= 10; ++i) {
        const int cell = x.value + i - 1;
        z[i] = cell >= 1 && cell <= last ? TrackText[cell] : QString();
    }
    M.SetFocus();
    emit changed();
}

void FormF::z_Click(int i) {
    if (i < 1 || i > 10 || z[i].isEmpty())
        return;
    bool ok = false;
    const int track = z[i].mid(1, 2).toInt(&ok);
    if (!ok)
        return;
    M.setTrack(track);
    M.setFrom(track);
    M.setUpdateInterval(1000);
    M.setCommand("Play");
}

void FormF::Drive1_Change() {
    M.FileName = Drive1.drive();
    DiscLoad();
}

void FormF::selectDrive(int index) {
    if (index < 0 || index >= Drive1.entries.size() || index == Drive1.current)
        return;
    Drive1.current = index;
    Drive1_Change();
}

void FormF::rreload() {
    if (ListMode == 0) {
        outerHeight = 1485;
        emit changed();
        return;
    }
    outerHeight = 5100;
    double w = 0;
    if (x.visible) {
        w = x.width;
        x.left = clientWidth - x.width;
    }
    zWidth = clientWidth - w;
    emit changed();
}

int FormF::randomPick() {
    const int n = M.tracks();
    m_random.reseedFromClock();
    const double r = m_random.next();
    return int(std::floor(r * n)) + 1;
}

void FormF::M_PrevClick() {
    if (RandomMode == 1)
        M.setTrack(randomPick());
    else if (M.Track() == 1)
        M.setTrack(M.tracks());
    M.setFrom(M.Track());
    M.setCommand("Play");
}

void FormF::M_NextClick() {
    if (RandomMode == 1)
        M.setTrack(randomPick());
    else if (M.Track() == M.tracks())
        M.setTrack(1);
    M.setFrom(M.Track());
    M.setCommand("Play");
}

void FormF::M_PauseClick() {
    M.setUpdateInterval(0);
}

void FormF::M_PlayCompleted() {
    M.setUpdateInterval(1000);
}

void FormF::M_StopCompleted() {
    M.setTrack(1);
    M.setFrom(1);
    M.setUpdateInterval(0);
    Info = "Stop";
    emit changed();
}

void FormF::M_StatusUpdate() {
    const quint32 pos = M.position();
    int pt = int(pos & 0xFF);
    const int pm = int(pos >> 8 & 0xFF);
    const int ps = int(pos >> 16 & 0xFF);
    const quint32 len = M.trackLength();
    const int lm = int(len & 0xFF);
    const int ls = int(len >> 8 & 0xFF);
    if (RandomMode == 1 && pt != M.Track()) {
        M.setTrack(randomPick());
        M.setFrom(M.Track());
        M.setCommand("Play");
        pt = M.Track();
    }
    M.setTrack(pt);
    // Without a disc there is no position to show, and "No disk" stays.
    const QString text = statusText(pt, pm, ps, lm, ls);
    if (M.tracks() > 0 && text != Info) {
        Info = text;
        emit changed();
    }
    if (M.mode() == MciDevice::Stopped) {
        M.setTrack(RandomMode == 1 ? randomPick() : 1);
        M.setFrom(M.Track());
        M.setCommand("Play");
    }
    if (M.mode() == MciDevice::Playing && z[1].isEmpty()) {
        DiscLoad();
        rreload();
    }
    if (M.mode() == MciDevice::Open) {
        TrackClear();
        rreload();
    }
    // A disc lost with the door shut (an image whose files went away) reads again, and
    // without one says "No disk" rather than showing a list of what is gone.
    if (M.tracks() == 0 && !z[1].isEmpty())
        DiscLoad();
}

void FormF::Toolbar1_ButtonClick(int index) {
    switch (index) {
    case 1:
        DiscLoad();
        break;
    case 2:
        ListMode = std::abs(ListMode - 1);
        Toolbar1[1].pressed = ListMode;
        rreload();
        break;
    case 3:
        RandomMode = std::abs(RandomMode - 1);
        Toolbar1[2].pressed = RandomMode;
        emit changed();
        break;
    default:
        break;
    }
}

void FormF::Form_Unload() {
    M.setCommand("Stop");
    M.setCommand("Close");
}
