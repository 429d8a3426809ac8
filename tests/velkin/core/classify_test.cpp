/*
 * Checks how a file's name and a small part of its bytes become a file kind, a label caption and a
 * title. Test files are built in memory, put in the fake file system and passed to FileStateSet,
 * which leaves its results on the form. That state carries over between calls, so loops reset the
 * fields whose old value would hide a mistake. The final test calls mediaTitle instead, which
 * returns title and artist apart.
 */
#include "classify.h"
#include "fakes.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace {

using fixture::metaEvent;
using fixture::midiHead;
using fixture::sjis;

struct Classify : ::testing::Test {
    Rig rig;
    Form1& f = *rig.form;
    // The rig is not started in this fixture, so these two form values are set by hand.
    void SetUp() override {
        f.CrLf = "\r\n";
        f.TextPattern = "*.txt;*.doc;*.hed;*.htm;*.html;*.dat;*.mml;*.url;*.lst;*.csv;*.log;*.bak";
    }
    void classify(const QString& name, const QByteArray& data) {
        rig.fs.addFile("C:\\Music\\" + name, data);
        FileStateSet(f, "C:\\Music\\" + name);
    }
};

struct KindCase {
    const char* name;
    const char* kind;
    const char* label;
};

// Just the last three characters count, not the extension. "page.html" gives "tml" and "x.tx"
// gives ".tx", and both occur in TextPattern, so they are text. "a.midi" gives "idi" and falls to
// Other Audio, while "xmid" is taken as MIDI without having a dot.
TEST_F(Classify, KindByTheLastThreeCharacters) {
    const KindCase cases[] = {
        {"SONG.MID", "mid", "SONG.MID"},   {"a.midi", "Other Audio", "a.midi"},
        {"page.html", "txt", "unchanged"}, {"x.tx", "txt", "unchanged"},
        {"notes.txt", "txt", "unchanged"}, {"take.wav", "Other Audio", "take.wav"},
        {"x.mp3", "mp3", "x.mp3"},         {"xmid", "mid", "xmid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Text files leave the caption alone here, so each round starts from a known value that a
        // stray write would replace.
        f.Label1.setCaption("unchanged");
        classify(c.name, "");
        EXPECT_EQ(f.FileKind, c.kind);
        EXPECT_EQ(f.Label1.caption(), c.label);
    }
}

struct MidiCase {
    const char* name;
    QByteArray head;
    QString label;
    QString lastTitle;
};

TEST_F(Classify, MidiTitles) {
    // The numbers are byte offsets in the file head. The earlier event wins, whether it is of type
    // 1 or type 3, and a run of three spaces ends the title. The stated length does not end it:
    // with a delta of 0x05, that byte and the "EP" after it become part of the title. In the last
    // case the event starts at 190 and its text at 193, so the 200-byte window holds "Cutoff " and
    // the trailing space is dropped.
    const MidiCase cases[] = {
        {"track name at 40, text at 90",
         midiHead({{40, metaEvent(3, "Name")}, {90, metaEvent(1, "Text")}}), "Name (s.mid)",
         "Name"},
        {"text at 40, track name at 90",
         midiHead({{40, metaEvent(1, "Text")}, {90, metaEvent(3, "Name")}}), "Text (s.mid)",
         "Text"},
        {"only a text event", midiHead({{60, metaEvent(1, "Hello")}}), "Hello (s.mid)", "Hello"},
        {"ten trailing spaces", midiHead({{30, metaEvent(3, "My Song          ")}}),
         "My Song (s.mid)", "My Song"},
        {"three spaces cut the name", midiHead({{30, metaEvent(3, "Intro   Remix")}}),
         "Intro (s.mid)", "Intro"},
        {"empty name", midiHead({{30, metaEvent(3, "")}}), "s.mid", "s.mid"},
        {"spaces only", midiHead({{30, metaEvent(3, "     ")}}), "s.mid", "s.mid"},
        {"no event at all", midiHead({}), "s.mid", "s.mid"},
        {"non-zero delta carries the next bytes",
         midiHead({{30, metaEvent(3, "AB", 0x05) + QByteArray("EP")}}),
         "AB\x05"
         "EP (s.mid)",
         "AB\x05"
         "EP"},
        {"Shift-JIS title", midiHead({{30, metaEvent(3, sjis(QString::fromUtf8("夜想曲")))}}),
         QString::fromUtf8("夜想曲 (s.mid)"), QString::fromUtf8("夜想曲")},
        {"shorter than 200 bytes", midiHead({{25, metaEvent(3, "Short")}}, 40), "Short (s.mid)",
         "Short"},
        {"window ends inside the name", midiHead({{190, metaEvent(3, "Cutoff name")}}),
         "Cutoff (s.mid)", "Cutoff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // FindText is filled only while it is empty; without this reset each later case would
        // still see the title of the first one.
        f.FindText.clear();
        classify("s.mid", c.head);
        EXPECT_EQ(f.FileKind, "mid");
        EXPECT_EQ(f.Label1.caption(), c.label);
        EXPECT_EQ(f.Label1.tooltip(), c.label);
        EXPECT_EQ(f.LastTitle, c.lastTitle);
        EXPECT_EQ(f.FindText, c.lastTitle);
    }
}

// The name is 100 characters long and lies wholly inside the 200-byte window, so the cut to 80
// comes from the title limit and not from the read limit.
TEST_F(Classify, MidiTitleIsAtMostEightyCharacters) {
    QByteArray longName(100, 'n');
    classify("s.mid", midiHead({{30, metaEvent(3, longName.left(100))}}));
    EXPECT_EQ(f.LastTitle.size(), 80);
}

TEST_F(Classify, MidiReadsNoMoreThanTwoHundredBytes) {
    QByteArray big = midiHead({}, 200) + QByteArray(5000, 'z');
    // The event starts at byte 210, ten bytes past the part that is read, so the title falls back
    // to the file name.
    big.replace(210, 8, metaEvent(3, "Late"));
    classify("s.mid", big);
    EXPECT_EQ(f.LastTitle, "s.mid"); // an event after byte 200 is not seen
}

struct Mp3Case {
    const char* name;
    QByteArray file;
    QString label;
    QString lastTitle;
};

TEST_F(Classify, Mp3TitleAndArtist) {
    // Each of these characters takes two bytes in Shift-JIS, so 15 of them fill the 30-byte title
    // field and leave no room for padding or a terminator.
    const QString jp15 = QString::fromUtf8("あいうえおかきくけこさしすせそ");
    // LastTitle takes the tag's title, then the artist, then the file name. The label has a form
    // for each case: with a title the file name goes on a second line, and a missing artist leaves
    // the leading space before the bracket. The tag sits in the last 128 bytes, so a shorter file
    // has none, even if it begins with "TAG".
    const Mp3Case cases[] = {
        {"title and artist", fixture::mp3WithTag("Blue", "Rain"), "Rain [Blue] \r\n(x.mp3)",
         "Blue"},
        {"artist only", fixture::mp3WithTag("", "Rain"), "Rain (x.mp3)", "Rain"},
        {"title only", fixture::mp3WithTag("Blue", ""), " [Blue] \r\n(x.mp3)", "Blue"},
        {"neither", fixture::mp3WithTag("", ""), "x.mp3", "x.mp3"},
        {"trailing spaces", fixture::mp3WithTag("Blue    ", "Rain  "), "Rain [Blue] \r\n(x.mp3)",
         "Blue"},
        {"15 double-byte characters fill the field", fixture::mp3WithTag(sjis(jp15), "Rain"),
         "Rain [" + jp15 + "] \r\n(x.mp3)", jp15},
        {"no TAG block", QByteArray(400, 'a'), "x.mp3", "x.mp3"},
        {"shorter than 128 bytes", QByteArray("TAGBlue"), "x.mp3", "x.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        classify("x.mp3", c.file);
        EXPECT_EQ(f.FileKind, "mp3");
        EXPECT_EQ(f.Label1.caption(), c.label);
        EXPECT_EQ(f.LastTitle, c.lastTitle);
    }
}

TEST_F(Classify, TagFieldCutsAtTheFirstNul) {
    // The length 9 is given because the constructor would otherwise stop at the embedded NUL and
    // "Junk" would never reach tagField. With 21 spaces added, the input has the full field width
    // of 30.
    EXPECT_EQ(tagField(QByteArray("Blue\0Junk", 9) + QByteArray(21, ' ')), "Blue");
    EXPECT_EQ(tagField(QByteArray(30, ' ')), "");
}

// A text file never supplies a title of its own: LastTitle keeps its value and FindText is not
// seeded. The caption changes only once PlayingTitle has something to show.
TEST_F(Classify, TextFileShowsThePlayingTitleOrLeavesTheLabel) {
    f.Label1.setCaption("before");
    f.LastTitle = "kept";
    classify("notes.txt", "hello");
    EXPECT_EQ(f.Label1.caption(), "before");
    EXPECT_EQ(f.LastTitle, "kept");
    EXPECT_EQ(f.FindText, "");
    f.PlayingTitle = "Now playing";
    classify("notes.txt", "hello");
    EXPECT_EQ(f.Label1.caption(), "Now playing");
}

TEST_F(Classify, FindTextIsSeededOnlyWhileEmpty) {
    classify("a.mid", midiHead({{30, metaEvent(3, "First")}}));
    EXPECT_EQ(f.FindText, "First");
    classify("b.mid", midiHead({{30, metaEvent(3, "Second")}}));
    EXPECT_EQ(f.FindText, "First");
    EXPECT_EQ(f.LastTitle, "Second");
}

TEST_F(Classify, MissingPathOrDirectoryBeepsOnceAndChangesNothing) {
    classify("a.mid", midiHead({{30, metaEvent(3, "First")}}));
    const QString label = f.Label1.caption();
    // A directory whose name ends like a MIDI file, so a check of the name alone would accept it.
    rig.fs.addDir("C:\\Music\\Album.mid");
    for (QString path : {"C:\\Music\\missing.mid", "C:\\Music\\Album.mid", ""}) {
        SCOPED_TRACE(path.toStdString());
        const int beeps = rig.dialogs.beeps;
        // A value that none of these paths would produce, so any write to FileKind shows up in the
        // check below.
        f.FileKind = "mp3";
        FileStateSet(f, path);
        EXPECT_EQ(rig.dialogs.beeps, beeps + 1);
        EXPECT_EQ(f.FileKind, "mp3");
        EXPECT_EQ(f.Label1.caption(), label);
        EXPECT_EQ(f.LastTitle, "First");
    }
}

TEST_F(Classify, AFileThatVanishesAfterTheTestStillClassifies) {
    rig.fs.addFile("C:\\Music\\v.mid", midiHead({{30, metaEvent(3, "Gone")}}));
    // The file passes the existence test and then fails to read. The kind comes from the name and
    // is still set, while the title falls back to the file name.
    rig.fs.vanishOnRead.insert("C:\\Music\\v.mid");
    FileStateSet(f, "C:\\Music\\v.mid");
    EXPECT_EQ(f.FileKind, "mid");
    EXPECT_EQ(f.Label1.caption(), "v.mid");
}

} // namespace

// The media controls take title and artist apart, from the same sources as the label.
TEST_F(Classify, MediaTitleGivesTheLabelsSourcesApart) {
    struct Case {
        const char* name;
        QByteArray data;
        const char* title;
        const char* artist;
    };
    // An artist without a title does not move into the title here: artist.mp3 gives its file name
    // as title and "Only Artist" as artist, whereas LastTitle would have taken the artist.
    const Case cases[] = {
        {"tagged.mp3", fixture::mp3WithTag(sjis("夜の歌"), "Band"), "夜の歌", "Band"},
        {"artist.mp3", fixture::mp3WithTag("", "Only Artist"), "artist.mp3", "Only Artist"},
        {"untagged.mp3", QByteArray(400, '\xff'), "untagged.mp3", ""},
        {"short.mp3", "TAG", "short.mp3", ""},
        {"named.mid", midiHead({{30, metaEvent(3, sjis("曲名"))}}), "曲名", ""},
        {"plain.mid", midiHead({}), "plain.mid", ""},
        {"take.wav", QByteArray(100, 'w'), "take.wav", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.fs.addFile(QString("C:\\Music\\") + c.name, c.data);
        const MediaTitle m = mediaTitle(rig.fs, f.style(), QString("C:\\Music\\") + c.name);
        EXPECT_EQ(m.title, QString::fromUtf8(c.title));
        EXPECT_EQ(m.artist, QString::fromUtf8(c.artist));
    }
    // A file that cannot be read has its name and nothing else.
    EXPECT_EQ(mediaTitle(rig.fs, f.style(), "C:\\Music\\gone.mp3").title, "gone.mp3");
}
