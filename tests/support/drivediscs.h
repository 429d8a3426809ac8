#pragma once
// Discs for the virtual drive, laid out as pressed discs are, written into dir.
#include "discimage.h"

#include <QString>

namespace drivediscs {

// An Enhanced CD: [01]00:10 [02]01:05 [03]00:07 [04]00:09, then a data track in a second
// session; CD-Text in code page 932 (block 0, Japanese) and ISO 8859-1 (block 1); an MCN.
inline QString enhanced(const QString& dir, const QString& name = "enhanced") {
    discimage::DriveOptions o;
    o.secondSession = true;
    o.mcn = "4988001234567";
    discimage::TextBlock ja;
    ja.cp932 = true;
    ja.language = 0x69;
    ja.discTitle = "四季";
    ja.discPerformer = "演奏者";
    ja.titles = {"春の歌", "夏の歌", "秋の歌", "冬の歌"};
    discimage::TextBlock en;
    en.discTitle = "Les Saisons";
    en.discPerformer = "Orchestre";
    en.titles = {"Printemps", "Été", "Automne", "Hiver"};
    o.text = {ja, en};
    return discimage::writeDrive(dir, name, {{750}, {4875}, {525}, {675}, {600, true}}, o);
}

// Plain audio discs of the given track lengths, in sectors.
inline QString audio(const QString& dir, const QString& name, const std::vector<int>& sectors) {
    std::vector<discimage::Track> tracks;
    for (int s : sectors)
        tracks.push_back({s});
    return discimage::writeDrive(dir, name, tracks);
}

// A mixed-mode disc: a data track first, then audio.
inline QString mixed(const QString& dir, const QString& name, const std::vector<int>& audio) {
    std::vector<discimage::Track> tracks{{300, true}};
    for (int s : audio)
        tracks.push_back({s});
    return discimage::writeDrive(dir, name, tracks);
}

} // namespace drivediscs
