// CD-Text packs as drives hand them out, made by discimage::cdText as discs carry them.
#include "cdtextpacks.h"
#include "cp932.h"
#include "discimage.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Fills in the disc's texts and three track titles but no track performers. The same block serves
// as the intact sample and as the source of the damaged ones.
discimage::TextBlock japanese() {
    discimage::TextBlock b;
    b.cp932 = true;
    b.language = 0x69;
    b.discTitle = "四季";
    b.discPerformer = "演奏者";
    // A row of code page 932's own (NEC's circled digits), which iconv's SHIFT_JIS lacks.
    b.titles = {"春の歌", "夏の歌①", "ｱｷ"};
    return b;
}

// Leaves cp932 and discPerformer at their defaults, so performer(0) must come back empty and no
// performer may slip from track 2 to its neighbours.
discimage::TextBlock latin() {
    discimage::TextBlock b;
    b.discTitle = "Les Saisons";
    b.titles = {"Printemps", "Été", "Automne"};
    b.performers = {"", "Noël", ""};
    return b;
}

TEST(CdText, EachBlockInItsOwnCharacterSet) {
    // The order in the list gives the block number: Japanese is read back as block 0, Latin as
    // block 1.
    const QByteArray packs = discimage::cdText({japanese(), latin()}, 3);
    ASSERT_EQ(packs.size() % 18, 0);
    const CdText ja = parseCdText(packs, 0);
    EXPECT_EQ(ja.discTitle, "四季");
    EXPECT_EQ(ja.discPerformer, "演奏者");
    EXPECT_EQ(ja.title(1), "春の歌");
    EXPECT_EQ(ja.title(2), "夏の歌①");
    EXPECT_EQ(ja.title(3), "ｱｷ");
    const CdText en = parseCdText(packs, 1);
    EXPECT_EQ(en.title(0), "Les Saisons");
    EXPECT_EQ(en.title(2), "Été");
    EXPECT_EQ(en.performer(2), "Noël");
    EXPECT_EQ(en.performer(0), "");
}

TEST(CdText, EmptyTextsKeepEveryTrackInItsPlace) {
    discimage::TextBlock b;
    b.titles = {"", "Two", "", "Four"};
    // Index 0 is the disc's own title, unset here, so the first listed title belongs to track 1.
    const CdText t = parseCdText(discimage::cdText({b}, 4));
    EXPECT_EQ(t.title(0), "");
    EXPECT_EQ(t.title(1), "");
    EXPECT_EQ(t.title(2), "Two");
    EXPECT_EQ(t.title(3), "");
    EXPECT_EQ(t.title(4), "Four");
}

TEST(CdText, ALoneTabRepeatsTheTrackBefore) {
    discimage::TextBlock b;
    // Track 3's tab points at track 2, itself a tab, so the repeat has to carry through both.
    b.performers = {"Ensemble Kaze", "\t", "\t"};
    const CdText t = parseCdText(discimage::cdText({b}, 3));
    EXPECT_EQ(t.performer(3), "Ensemble Kaze");
}

TEST(CdText, DamagedPacksGiveWhatTheyHoldAndNoMore) {
    const QByteArray whole = discimage::cdText({japanese()}, 3);
    struct Case {
        const char* name;
        QByteArray packs;
    };
    QByteArray wrongTrack = whole;
    wrongTrack[1] = char(0x7F); // a first pack claiming track 127
    // A pack has 18 bytes: 9 bytes are half of one, and cutting 3 * 18 = 54 bytes drops the last
    // three packs, which carry the block's size information.
    const Case cases[] = {
        {"nothing", {}},
        {"half a pack", whole.left(9)},
        {"cut in the middle", whole.left(whole.size() / 2)},
        {"no size information", whole.left(whole.size() - 3 * 18)},
        {"a track number past 99", wrongTrack},
        {"noise", QByteArray(18 * 40, char(0xFF))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int block = 0; block < 8; ++block) {
            const CdText t = parseCdText(c.packs, block);
            // There are 100 entries whatever the input, 0 for the disc and 1 to 99 for tracks;
            // asking for 100 must give an empty text.
            EXPECT_EQ(t.titles.size(), 100u);
            EXPECT_TRUE(t.title(100).isEmpty());
        }
    }
    // Without its size information the block is read as ISO 8859-1: bytes kept, not lost.
    const CdText t = parseCdText(whole.left(whole.size() - 3 * 18));
    // Each cp932 byte becomes one character of the same value, so the expected text is built from
    // the encoded bytes.
    EXPECT_EQ(t.title(1), QString::fromLatin1(cp932::encode("春の歌")));
}

} // namespace
