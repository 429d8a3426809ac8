#include "rreload.h"

#include "form1.h"

namespace {

constexpr double kGap = 15;
constexpr double kMinRest[3] = {2500, 3000, 1800};

} // namespace

void RReload(Form1& form) {
    if (form.Loading)
        return;
    const double SW = form.window.clientWidth;
    const double SH = form.window.clientHeight;
    const double WH = form.window.outerHeight;
    const double TH = form.TB.visible() ? form.TB.height() : 0;
    const double DH = form.Drive1.height();
    const ViewStateRecord& v = form.ViewState;
    const double L = v.Label, P = v.MP, T = v.Text, D = v.Dir, Y = v.Layout;
    const bool knownLayout = Y == 0 || Y == 1 || Y == 2;

    form.Label1.setVisible(L != 0);
    const Place label{0, TH, SW, L * 200 + 30};
    const double y0 = TH + L * 200 + 45;

    double PH = 0;
    if (P == 1) {
        const double base = Y == 2 ? 0.75 * (SW - T * SW / 4) + 1050 : 0.75 * SW + 1050;
        const double minRest = knownLayout ? kMinRest[int(Y)] : kMinRest[0];
        PH = WH - base < minRest ? WH - minRest : base;
    } else if (P == 2) {
        PH = 1050;
    } else if (P == 3) {
        PH = 800;
    }
    form.MP.setVisible(PH != 0);
    Place mp{0, SH - PH, SW, PH};
    form.Text1.setVisible(T != 0);

    Place text, drive, dir, file;
    const Place zero{0, 0, 0, 0};
    if (Y == 0 || Y == 1) {
        const double TX = T * (SH - y0 - 600 - PH) / 4;
        text = {0, y0, SW, TX};
        const double y1 = y0 + TX + kGap;
        if (D == 0) {
            file = {0, y1, SW, SH - y1 - PH};
        } else if (Y == 0) {
            const double half = SW / 2;
            const double LH = SH - y1 - PH - kGap;
            file = {half, y1, half, LH};
            drive = {0, y1, half - kGap, DH};
            dir = {0, y1 + DH + kGap, half - kGap, LH - DH - kGap};
        } else {
            drive = {0, y1, SW, DH};
            const double y2 = y1 + DH + kGap;
            const double LH = (SH - y2 - PH) / 2 - kGap;
            dir = {0, y2, SW, LH};
            file = {0, y2 + LH + kGap, SW, LH};
        }
    } else if (Y == 2) {
        const double TW = T * SW / 4;
        text = {0, y0, TW, SH - y0};
        const double RW = SW - TW;
        const double yR = y0 + kGap;
        const double RH = SH - yR - PH - 30;
        if (D == 0) {
            file = {TW, yR, RW, RH};
        } else {
            file = {TW + RW / 2, yR, RW / 2, RH - kGap};
            drive = {TW, yR, RW / 2 - kGap, DH};
            dir = {TW, yR + DH + kGap, RW / 2 - kGap, RH - DH};
        }
        mp = {TW, SH - PH, RW, PH};
    } else {
        text = {0, y0, SW, SH - y0 - 600};
        drive = {0, 0, 0, DH};
        dir = file = zero;
    }
    form.Drive1.setVisible(D != 0);
    form.Dir1.setVisible(D != 0);
    if (D == 0) {
        drive = {0, 0, 0, DH};
        dir = zero;
    }

    form.Label1.move(label);
    form.Text1.move(text);
    form.Drive1.move(drive);
    form.Dir1.move(dir);
    form.File1.move(file);
    form.MP.move(mp);
}
