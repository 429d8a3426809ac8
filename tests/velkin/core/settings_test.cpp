/*
 * Checks how WriteSettings and ReadSettings turn a form's patterns, window place, bookmarks, view
 * modes, toolbar flags and auto-save mark into init.ini and back, on an in-memory file system.
 * Values are items taken in order, not named keys, so one item lost or added moves the ones after
 * it. ReadSettings fills the form in groups, and a group the file cuts short keeps its defaults;
 * the window place and start directory come back in a StoredPlace. Damaged files are mostly pieces
 * of one example file, compared with the defaults from a given group on. The last cases cover
 * number parsing, the size bound and the range of the window place.
 */
#include "cp932.h"
#include "fakes.h"
#include "fixtures.h"
#include "settings.h"
#include "settingsitems.h"
#include "startup.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace {

const char* kExample =
    "\"*.mid;*.midi;*.rmi;*.mp3;*.mpg;*.mpeg;*.wav;*.avi;*.wma;*.asf;*.asx;*.aif;*.au;*.snd\"\r\n"
    "\"*.txt;*.doc;*.hed;*.htm;*.html;*.dat;*.mml;*.url;*.lst;*.csv;*.log;*.bak\"\r\n"
    "1200,900,4935,7200\r\n"
    "\"c:\\windows\"\r\n"
    "\"\"\r\n"
    "\"\"\r\n"
    "\"c:\\windows\"\r\n"
    "1,-1,2\r\n"
    "3,1,0\r\n"
    "#TRUE#\r\n#TRUE#\r\n#TRUE#\r\n#TRUE#\r\n"
    "#FALSE#\r\n#FALSE#\r\n"
    "#TRUE#\r\n#TRUE#\r\n#TRUE#\r\n#TRUE#\r\n#TRUE#\r\n#TRUE#\r\n#TRUE#\r\n#TRUE#\r\n#TRUE#\r\n#"
    "TRUE#\r\n"
    "#TRUE#,#FALSE#,#TRUE#\r\n";

QString lines(std::initializer_list<const char*> ls) {
    QString s;
    for (const char* l : ls)
        s += QString::fromUtf8(l) + "\r\n";
    return s;
}

// The five view modes as read: Dir, Text, Label, MP and Layout.
void expectViews(const Form1& f, const std::array<double, 5>& want) {
    const std::array<double, 5> read{f.ViewState.Dir, f.ViewState.Text, f.ViewState.Label,
                                     f.ViewState.MP, f.ViewState.Layout};
    EXPECT_EQ(read, want) << "Dir, Text, Label, MP, Layout";
}

// A form in C:\\Tools\\ with the default patterns, as velkin starts.
Form1& toolsForm(Rig& rig) {
    rig.fs.addDir("C:\\Tools");
    Form1& f = *rig.form;
    f.AppDir = "C:\\Tools\\";
    f.MediaPattern = kDefaultMediaPattern;
    f.TextPattern = kDefaultTextPattern;
    return f;
}

TEST(WriteSettings, ProducesTheExampleFileByteForByte) {
    Rig rig(false);
    Form1& f = toolsForm(rig);
    f.window.placeReported({1200, 900, 4935, 7200});
    f.setBookmark(1, "c:\\windows");
    f.Dir1.setPath("c:\\windows");
    f.ViewState.Dir = -1;
    f.ViewState.Text = 2;
    f.ViewState.Label = 3;
    f.ViewState.MP = 1;
    f.TB.button(5).setVisible(false);
    f.TB.button(6).setVisible(false);
    WriteSettings(f);
    EXPECT_EQ(rig.fs.contents("C:\\Tools\\init.ini"), QByteArray(kExample));
}

TEST(WriteSettings, FirstRunWritesTheDefaults) {
    Rig rig;
    rig.fs.addDir("C:\\Tools");
    rig.start();
    rig.form->window.placeReported({0, 0, 4935, 4935});
    Form_Unload(*rig.form);
    QString expected = lines(
        {"\"*.mid;*.midi;*.rmi;*.mp3;*.mpg;*.mpeg;*.wav;*.avi;*.wma;*.asf;*.asx;*.aif;*.au;*.snd\"",
         "\"*.txt;*.doc;*.hed;*.htm;*.html;*.dat;*.mml;*.url;*.lst;*.csv;*.log;*.bak\"",
         "0,0,4935,4935", "\"\"", "\"\"", "\"\"", "\"C:\\Tools\"", "1,1,1", "1,2,0"});
    for (int i = 0; i < 16; ++i)
        expected += "#TRUE#\r\n";
    expected += "#TRUE#,#FALSE#,#TRUE#\r\n";
    EXPECT_EQ(QString::fromLatin1(rig.fs.contents("C:\\Tools\\init.ini")), expected);
}

TEST(ReadSettings, GivesBackWhatTheWriterWrote) {
    Rig rig(false);
    rig.fs.addFile("C:\\Tools\\init.ini", kExample);
    Form1& f = *rig.form;
    f.AppDir = "C:\\Tools\\";
    StoredPlace p = ReadSettings(f);
    EXPECT_EQ(p.window, (Place{1200, 900, 4935, 7200}));
    EXPECT_EQ(p.startDirectory, "c:\\windows");
    EXPECT_EQ(f.ViewState.Path1, "c:\\windows");
    // A bookmark is held in ViewState and in its button's tooltip and tag, and reading must set
    // all three together.
    EXPECT_EQ(f.TB.button("Path1")->tooltip(), "c:\\windows");
    EXPECT_EQ(f.TB.button("Path1")->tag().toString(), "c:\\windows");
    expectViews(f, {-1, 2, 3, 1, 0});
    EXPECT_EQ(f.TB.button("Dir")->tag().toDouble(), -1);
    EXPECT_TRUE(f.repeat());
    EXPECT_EQ(rig.player.count, 0);
    EXPECT_FALSE(f.TB.button(5).visible());
    EXPECT_FALSE(f.m_tbvc[5]->checked());
    EXPECT_FALSE(f.TB.button(6).visible());
    EXPECT_TRUE(f.TB.button(7).visible());
    EXPECT_TRUE(f.TB.visible());
    EXPECT_FALSE(f.m_Tas->checked());
    EXPECT_EQ(f.AllPattern, QString(kDefaultMediaPattern) + ";" + kDefaultTextPattern);

    // The window place and the start directory came back in p, so they are put on the form here
    // before it is written again.
    f.Dir1.setPath("c:\\windows");
    f.window.placeReported(p.window);
    WriteSettings(f);
    EXPECT_EQ(rig.fs.contents("C:\\Tools\\init.ini"), QByteArray(kExample));
}

// Checks that the given group and the ones after it hold defaults: 'E' checks E to H but not the
// patterns, window place, bookmarks or start directory. A is the patterns, B the window place, C
// the bookmarks, D the start directory, E repeat and the view modes, F the button flags, G the
// toolbar. H, text auto-save, is checked whatever the group, so a case whose file switches it on
// cannot call this.
void expectDefaultsFrom(Form1& f, const StoredPlace& p, int group) {
    // group: the first group expected to hold defaults ('A'..'H').
    if (group <= 'A') {
        EXPECT_EQ(f.MediaPattern, kDefaultMediaPattern);
        EXPECT_EQ(f.TextPattern, kDefaultTextPattern);
    }
    if (group <= 'B') {
        EXPECT_EQ(p.window, (Place{0, 0, 4935, 4935}));
    }
    if (group <= 'C') {
        EXPECT_EQ(f.ViewState.Path1, "");
    }
    if (group <= 'D') {
        EXPECT_EQ(p.startDirectory, f.AppDir);
    }
    if (group <= 'E') {
        EXPECT_TRUE(f.repeat());
        EXPECT_EQ(f.TB.button("Infi")->pressed(), 1);
        expectViews(f, {1, 1, 1, 2, 0});
    }
    if (group <= 'F') {
        for (int i = 1; i <= 16; ++i)
            EXPECT_TRUE(f.TB.button(i).visible()) << i;
    }
    if (group <= 'G') {
        EXPECT_TRUE(f.TB.visible());
    }
    EXPECT_FALSE(f.m_Tas->checked());
}

struct Damaged {
    const char* name;
    QByteArray file; // empty name: no file at all
    // False leaves init.ini out of the file system altogether; an empty file that is present is a
    // separate case.
    bool present;
    std::function<void(Form1&, const StoredPlace&, RecordingPlayer&)> check;
};

// The first lineCount lines of the example with their line ends. Each search starts behind the CR
// LF found before, so upTo(2) stops after the text pattern and upTo(7) after the start directory.
// lineCount must not pass 26: beyond that indexOf gives -1 and pos falls back to 1.
QByteArray upTo(int lineCount) {
    QByteArray all(kExample);
    int pos = 0;
    for (int i = 0; i < lineCount; ++i)
        pos = all.indexOf("\r\n", pos) + 2;
    return all.left(pos);
}

TEST(ReadSettings, DamagedFilesTakeEachGroupsDefaults) {
    const QByteArray example(kExample);
    // Each case is read into a fresh form, so what check sees comes from its file or from the
    // defaults. The cuts show that a group counts only when its items are all there: with two of
    // the four window numbers, 1200 and 900 are dropped too and the place is 0,0,4935,4935.
    const Damaged cases[] = {
        {"no file",
         {},
         false,
         [](Form1& f, const StoredPlace& p, RecordingPlayer& pl) {
             expectDefaultsFrom(f, p, 'A');
             EXPECT_EQ(pl.count, 0);
         }},
        {"empty file", "", true,
         [](Form1& f, const StoredPlace& p, RecordingPlayer&) { expectDefaultsFrom(f, p, 'A'); }},
        {"only the first two lines", "\"*.mid\"\r\n\"*.txt\"\r\n", true,
         [](Form1& f, const StoredPlace& p, RecordingPlayer&) {
             EXPECT_EQ(f.MediaPattern, "*.mid");
             EXPECT_EQ(f.TextPattern, "*.txt");
             EXPECT_EQ(f.AllPattern, "*.mid;*.txt");
             expectDefaultsFrom(f, p, 'B');
         }},
        {"cut inside group A", "\"*.mid\"\r\n", true,
         [](Form1& f, const StoredPlace& p, RecordingPlayer&) { expectDefaultsFrom(f, p, 'A'); }},
        {"cut inside group B", upTo(2) + "1200,900", true,
         [](Form1& f, const StoredPlace& p, RecordingPlayer&) {
             EXPECT_EQ(f.MediaPattern, kDefaultMediaPattern);
             expectDefaultsFrom(f, p, 'B');
         }},
        {"cut inside group C", upTo(4) + "\"x\"", true,
         [](Form1& f, const StoredPlace& p, RecordingPlayer&) {
             // Two of the three bookmarks are present, the first as c:\windows, yet Path1 stays
             // empty because the group is incomplete.
             EXPECT_EQ(p.window, (Place{1200, 900, 4935, 7200}));
             expectDefaultsFrom(f, p, 'C');
         }},
        {"cut inside group E", upTo(8), true,
         [](Form1& f, const StoredPlace& p, RecordingPlayer&) {
             EXPECT_EQ(p.startDirectory, "c:\\windows");
             EXPECT_EQ(f.ViewState.Path1, "c:\\windows");
             expectDefaultsFrom(f, p, 'E');
         }},
        {"cut inside group F", upTo(12), true,
         [](Form1& f, const StoredPlace& p, RecordingPlayer&) {
             EXPECT_EQ(f.ViewState.Dir, -1);
             expectDefaultsFrom(f, p, 'F');
         }},
        {"cut before group H", upTo(25) + "#FALSE#", true,
         [](Form1& f, const StoredPlace&, RecordingPlayer&) {
             EXPECT_FALSE(f.TB.visible());
             EXPECT_FALSE(f.m_Tas->checked());
         }},
        {"text where numbers and flags are expected", upTo(7) + "abc,xyz,2\r\n3,1,0\r\nmaybe\r\n",
         true,
         [](Form1& f, const StoredPlace&, RecordingPlayer& pl) {
             EXPECT_TRUE(f.repeat()); // unconverted: left as it was
             EXPECT_EQ(f.TB.button("Infi")->pressed(), 1);
             EXPECT_EQ(pl.count, 0);
             // xyz likewise leaves Dir at its default 1, while the 2 after it is still read, so
             // one bad item does not spoil its group.
             EXPECT_EQ(f.ViewState.Dir, 1);
             EXPECT_EQ(f.ViewState.Text, 2);
             EXPECT_EQ(f.ViewState.Label, 3);
             EXPECT_TRUE(f.TB.button(1).visible()); // "maybe" is no flag
             EXPECT_TRUE(f.m_tbvc[1]->checked());
         }},
        // Hand-edited or damaged items of the wrong kind read as Windows reads them.
        {"empty items read as zero", upTo(7) + ",,\r\n,,\r\n", true,
         [](Form1& f, const StoredPlace&, RecordingPlayer&) {
             // Two commas make three items, so the two lines complete group E with six zeros:
             // repeat off and five view modes at 0.
             EXPECT_FALSE(f.repeat());
             EXPECT_EQ(f.TB.button("Infi")->pressed(), 0);
             expectViews(f, {0, 0, 0, 0, 0});
             EXPECT_TRUE(f.TB.button(1).visible()); // the flags after them as written
         }},
        {"flags where numbers stand read as -1 and 0",
         upTo(7) + "#TRUE#,#FALSE#,#TRUE#\r\n#TRUE#,1,#FALSE#\r\n", true,
         [](Form1& f, const StoredPlace&, RecordingPlayer&) {
             EXPECT_TRUE(f.repeat());
             // #TRUE# gives -1 and #FALSE# gives 0; repeat is on because -1 is not 0. The first
             // item is repeat, so Dir takes the second one, the 0.
             expectViews(f, {0, -1, -1, 1, 0});
         }},
        {"True and False as plain text",
         upTo(9) + "True\r\nFalse\r\n" + upTo(25).mid(upTo(11).size()), true,
         [](Form1& f, const StoredPlace&, RecordingPlayer&) {
             EXPECT_TRUE(f.TB.button(1).visible());
             EXPECT_FALSE(f.TB.button(2).visible());
             EXPECT_TRUE(f.TB.button(3).visible());
         }},
        {"a quoted number and a flag in the window place", upTo(2) + "\"1200\",#TRUE#,,7200\r\n",
         true,
         [](Form1& f, const StoredPlace& p, RecordingPlayer&) {
             // The quoted number reads as 1200, while #TRUE# and the empty item read as 0: a flag
             // is not -1 here as it is in the view modes.
             EXPECT_EQ(p.window, (Place{1200, 0, 0, 7200}));
             expectDefaultsFrom(f, p, 'C');
         }},
        {"an unterminated quote takes the rest of the file",
         upTo(3) + "\"D:\\abc\r\n\"\"\r\n\"\"\r\n", true,
         [](Form1& f, const StoredPlace& p, RecordingPlayer&) {
             // The text does not close: the pairs of quotes on the next lines read as quotes
             // inside it, so group C gets one item of three and keeps its defaults.
             EXPECT_EQ(p.window, (Place{1200, 900, 4935, 7200}));
             expectDefaultsFrom(f, p, 'C');
         }},
        {"window place through its leading number", upTo(2) + "12abc,x,-30,4935.5\r\n", true,
         [](Form1&, const StoredPlace& p, RecordingPlayer&) {
             // Characters count up to the first one that cannot continue the number: 12abc gives
             // 12, x gives 0, and 4935.5 keeps its fraction on reading.
             EXPECT_EQ(p.window, (Place{12, 0, -30, 4935.5}));
         }},
        {"repeat 0", upTo(7) + "0,1,1\r\n1,2,0\r\n", true,
         [](Form1& f, const StoredPlace&, RecordingPlayer& pl) {
             EXPECT_FALSE(f.repeat());
             EXPECT_FALSE(f.m_inf->checked());
             EXPECT_EQ(f.TB.button("Infi")->pressed(), 0);
             // Repeat off sets the player's count to 1, where the example file with repeat on
             // leaves it at 0.
             EXPECT_EQ(pl.count, 1);
         }},
        {"repeat 2 keeps the pressed state", upTo(7) + "2,1,1\r\n1,2,0\r\n", true,
         [](Form1& f, const StoredPlace&, RecordingPlayer& pl) {
             EXPECT_TRUE(f.m_inf->checked());
             EXPECT_EQ(f.TB.button("Infi")->pressed(), 1);
             EXPECT_EQ(pl.count, 0);
         }},
        {"out of range values stored as read", upTo(7) + "1,-1,7\r\n9,5,5\r\n", true,
         [](Form1& f, const StoredPlace&, RecordingPlayer&) {
             // View modes are not clamped on reading, so the form can hold values such as 7 or 9
             // after this.
             expectViews(f, {-1, 7, 9, 5, 5});
         }},
        {"the 35th item is ignored", upTo(25) + "#TRUE#,#TRUE#,#FALSE#\r\n", true,
         [](Form1& f, const StoredPlace&, RecordingPlayer&) {
             EXPECT_TRUE(f.m_Tas->checked());
             EXPECT_TRUE(f.MP.visible());
         }},
        {"items split across lines differently",
         upTo(2) + "1200\r\n900\r\n4935,7200,\"a\",\"b\"\r\n\"c\"\r\n", true,
         [](Form1& f, const StoredPlace& p, RecordingPlayer&) {
             // A line end separates items just as a comma does; their order alone decides where
             // they go.
             EXPECT_EQ(p.window, (Place{1200, 900, 4935, 7200}));
             EXPECT_EQ(f.ViewState.Path1, "a");
             EXPECT_EQ(f.ViewState.Path3, "c");
         }},
        {"Japanese bookmarks in code page 932",
         upTo(3) + fixture::sjis(QString::fromUtf8(
                       "\"D:\\音楽\\ジャズ\"\r\n\"\"\r\n\"E:\\曲\"\r\n\"D:\\音楽\"\r\n")),
         true,
         [](Form1& f, const StoredPlace& p, RecordingPlayer&) {
             EXPECT_EQ(f.ViewState.Path1, QString::fromUtf8("D:\\音楽\\ジャズ"));
             EXPECT_EQ(f.ViewState.Path3, QString::fromUtf8("E:\\曲"));
             EXPECT_EQ(p.startDirectory, QString::fromUtf8("D:\\音楽"));
         }},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(false);
        rig.fs.addDir("C:\\Tools");
        if (c.present)
            rig.fs.addFile("C:\\Tools\\init.ini", c.file);
        rig.form->AppDir = "C:\\Tools\\";
        StoredPlace p = ReadSettings(*rig.form);
        c.check(*rig.form, p, rig.player);
    }
}

TEST(ReadSettings, TogglingAStoredMinusOneGivesZero) {
    Rig rig;
    rig.fs.addDir("C:\\Tools");
    rig.fs.addFile("C:\\Tools\\init.ini", upTo(7) + "1,-1,1\r\n1,2,0\r\n");
    rig.start();
    // -1 counts as shown: Drive1 is visible, and the click therefore goes to 0 rather than to 1.
    EXPECT_EQ(rig.form->ViewState.Dir, -1);
    EXPECT_TRUE(rig.form->Drive1.visible());
    rig.form->m_dirbox->click();
    EXPECT_EQ(rig.form->ViewState.Dir, 0);
}

TEST(WriteSettings, TextOutsideCodePage932SurvivesAsUtf8) {
    Rig rig(false);
    rig.fs.addDir("C:\\Tools");
    Form1& f = *rig.form;
    f.AppDir = "C:\\Tools\\";
    // The accented letter and the euro sign have no code in page 932, so the whole file goes out
    // as UTF-8 behind its mark, the Japanese path with it, and the second form must read both
    // back.
    f.setBookmark(2, QString::fromUtf8("C:\\Café €"));
    f.setBookmark(3, QString::fromUtf8("C:\\日本"));
    WriteSettings(f);
    EXPECT_TRUE(rig.fs.contents("C:\\Tools\\init.ini").startsWith("\xEF\xBB\xBF"));
    Rig again(false);
    again.fs.addFile("C:\\Tools\\init.ini", rig.fs.contents("C:\\Tools\\init.ini"));
    again.form->AppDir = "C:\\Tools\\";
    ReadSettings(*again.form);
    EXPECT_EQ(again.form->ViewState.Path2, QString::fromUtf8("C:\\Café €"));
    EXPECT_EQ(again.form->ViewState.Path3, QString::fromUtf8("C:\\日本"));
}

TEST(WriteSettings, JapaneseTextIsWrittenInCodePage932) {
    Rig rig(false);
    rig.fs.addDir("C:\\Tools");
    rig.form->AppDir = "C:\\Tools\\";
    rig.form->setBookmark(1, QString::fromUtf8("D:\\音楽"));
    WriteSettings(*rig.form);
    const QByteArray written = rig.fs.contents("C:\\Tools\\init.ini");
    EXPECT_TRUE(written.contains(fixture::sjis(QString::fromUtf8("\"D:\\音楽\""))));
    // Page 932 can hold this path, so no mark is written.
    EXPECT_FALSE(written.startsWith("\xEF\xBB\xBF"));
}

// Texts that hold '"' (a Linux directory may) are written with each '"' doubled, and read
// back exactly: no later item moves, so the start directory, the counters, the buttons and
// text auto-save stay what they were.
TEST(Settings, TextsHoldingQuotesReadBackAndKeepEveryOtherItemInPlace) {
    // x",#TRUE#,"y is the telling one: without doubling it would read as three items and move each
    // later item by two places. Others put quotes at either end, next to commas or before line
    // ends inside the text.
    const char* values[] = {
        "/home/user/Music/q\"uo,te", "\"",        "\"\"",   "a\"", "\"a", "x\",#TRUE#,\"y",
        "two\r\nlines \"here\"",     "end\"\r\n", ",\"\",",
    };
    for (const char* v : values) {
        const QString value = QString::fromUtf8(v);
        SCOPED_TRACE(v);
        Rig rig(false);
        rig.fs.addDir("C:\\Tools");
        Form1& f = *rig.form;
        f.AppDir = "C:\\Tools\\";
        f.MediaPattern = "*.mid;" + value;
        f.TextPattern = value;
        f.window.placeReported({1200, 900, 4935, 7200});
        f.setBookmark(1, value);
        f.setBookmark(2, "C:\\two");
        f.setBookmark(3, value + value);
        f.Dir1.setPath(value);
        f.ViewState.Dir = -1;
        f.ViewState.Text = 2;
        f.ViewState.Label = 3;
        f.ViewState.MP = 1;
        f.ViewState.Layout = 2;
        f.TB.button(5).setVisible(false);
        ASSERT_TRUE(WriteSettings(f));
        const QByteArray written = rig.fs.contents("C:\\Tools\\init.ini");
        // This finds the text pattern as written: a quote at each end and each inner quote twice,
        // so "a becomes """a".
        EXPECT_TRUE(cp932::decodeText(written).contains('"' + QString(value).replace('"', "\"\"") +
                                                        "\"\r\n"));

        Rig again(false);
        again.fs.addFile("C:\\Tools\\init.ini", written);
        Form1& g = *again.form;
        g.AppDir = "C:\\Tools\\";
        const StoredPlace p = ReadSettings(g);
        EXPECT_EQ(g.MediaPattern, "*.mid;" + value);
        EXPECT_EQ(g.TextPattern, value);
        EXPECT_EQ(p.window, (Place{1200, 900, 4935, 7200}));
        EXPECT_EQ(g.ViewState.Path1, value);
        EXPECT_EQ(g.ViewState.Path2, "C:\\two");
        EXPECT_EQ(g.ViewState.Path3, value + value);
        EXPECT_EQ(p.startDirectory, value);
        EXPECT_EQ(g.ViewState.Dir, -1);
        EXPECT_EQ(g.ViewState.Text, 2);
        EXPECT_EQ(g.ViewState.Label, 3);
        EXPECT_EQ(g.ViewState.MP, 1);
        EXPECT_EQ(g.ViewState.Layout, 2);
        // Button 5 alone is hidden, so flags moved by even one place would show here.
        for (int i = 1; i <= 16; ++i)
            EXPECT_EQ(g.TB.button(i).visible(), i != 5) << i;
        EXPECT_TRUE(g.TB.visible());
        EXPECT_FALSE(g.m_Tas->checked());
    }
}

// A file Windows wrote reads as before: the empty texts and the example as they are, and a
// '"' Windows put inside a text as it is (it cannot escape one) ends that text where Windows
// ends it, the rest of its line dropped.
TEST(Settings, QuotesAsWindowsWritesThemReadAsBefore) {
    QByteArray file(kExample);
    // The start directory is also c:\windows, so the empty bookmark behind is part of the search
    // and only the first bookmark changes. Its line becomes "c:\a"b", where the text ends at the
    // second quote and b" is dropped.
    file.replace("\"c:\\windows\"\r\n\"\"", "\"c:\\a\"b\"\r\n\"\"");
    Rig rig(false);
    rig.fs.addFile("C:\\Tools\\init.ini", file);
    Form1& f = *rig.form;
    f.AppDir = "C:\\Tools\\";
    const StoredPlace p = ReadSettings(f);
    EXPECT_EQ(f.ViewState.Path1, "c:\\a");
    EXPECT_EQ(f.ViewState.Path2, "");
    EXPECT_EQ(f.ViewState.Path3, "");
    EXPECT_EQ(p.startDirectory, "c:\\windows");
    EXPECT_EQ(f.ViewState.Dir, -1);
    EXPECT_EQ(f.ViewState.Label, 3);
    EXPECT_FALSE(f.TB.button(5).visible());
    EXPECT_FALSE(f.m_Tas->checked());
}

} // namespace

TEST(SettingsItem, LeadingNumberReadsTheNumberTheTextStartsWith) {
    struct Case {
        const char* text;
        double number;
    };
    // The number may follow white space and one sign and needs at least one digit. An exponent
    // counts only with a digit of its own, so 3e+ gives 3 while 1.5e+2abc gives 150. Texts without
    // such a start give 0, full-width digits and a sign followed by a space included.
    const Case cases[] = {
        {"1500", 1500},  {"  -30", -30}, {"\t+7x", 7},  {"4935.5", 4935.5}, {"12.", 12},
        {".5", 0.5},     {".", 0},       {"-", 0},      {"+.e5", 0},        {"1e3", 1000},
        {"2E-2,", 0.02}, {"3e", 3},      {"3e+", 3},    {"1.5e+2abc", 150}, {"12abc", 12},
        {"abc12", 0},    {"", 0},        {"\r\n 8", 8}, {"１２", 0},        {"0x10", 0},
        {"- 5", 0},      {"--5", 0},     {"007", 7},    {"1.2.3", 1.2},
    };
    for (const Case& c : cases) {
        SettingsItem item;
        item.kind = SettingsItem::Kind::Text;
        item.text = QString::fromUtf8(c.text);
        EXPECT_DOUBLE_EQ(item.leadingNumber(), c.number) << c.text;
    }
    SettingsItem number;
    number.kind = SettingsItem::Kind::Number;
    number.number = -4935.25;
    EXPECT_DOUBLE_EQ(number.leadingNumber(), -4935.25);
}

TEST(SettingsItem, LeadingNumberAgreesWithTheNumberPatternOnRandomTexts) {
    // The pattern the reader follows, as a regular expression: the oracle.
    const QRegularExpression pattern(R"(^\s*([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?))");
    // Drawn from characters the pattern cares about, with x and a comma as breakers, so that near
    // misses such as a lone sign or a bare exponent come up often.
    const QString alphabet = QStringLiteral(" \t\r+-.eE0123456789x,");
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(20261225);
    for (int n = 0; n < 20000; ++n) {
        SettingsItem item;
        item.kind = SettingsItem::Kind::Text;
        const int length = int(random() % 9);
        for (int k = 0; k < length; ++k)
            item.text += alphabet[int(random() % alphabet.size())];
        // Group 1 leaves out the leading white space; without a match the expected number is 0.
        const auto m = pattern.match(item.text);
        const double expected = m.hasMatch() ? m.captured(1).toDouble() : 0.0;
        ASSERT_DOUBLE_EQ(item.leadingNumber(), expected) << item.text.toStdString();
    }
}

// The largest init.ini velkin writes: the default patterns and four paths of the most bytes a
// path holds (PATH_MAX), each byte one that does not decode and so takes three bytes in UTF-8.
// A file up to the bound is read; one byte more and it is not velkin's: every default.
TEST(ReadSettings, ReadsUpToABoundThatHoldsAnyFileVelkinWrites) {
    Rig rig(false);
    Form1& f = toolsForm(rig);
    // Each character is one UTF-16 unit, so the three bookmarks and the start directory take 4 * 3
    // * 4095 = 49140 bytes together, the lower limit checked below.
    const QString longest(4095, QChar(0xF7FF));
    for (int n = 1; n <= 3; ++n)
        f.setBookmark(n, longest);
    f.Dir1.setPath(longest);
    ASSERT_TRUE(WriteSettings(f));
    const QByteArray largest = rig.fs.contents("C:\\Tools\\init.ini");
    EXPECT_GT(largest.size(), 4 * 3 * 4095);
    // The largest file must stay under an eighth of the bound, which leaves room for it to grow.
    EXPECT_LT(largest.size() * 8, kSettingsBound) << largest.size() << " bytes";

    const QByteArray example(kExample);
    struct Case {
        const char* name;
        QByteArray file;
        bool read;
        bool findShown = true; // the example hides button 5
    };
    // Spaces after the last item bring the file to exactly kSettingsBound bytes and leave the
    // checked values alone.
    const QByteArray padded = example + QByteArray(kSettingsBound - example.size(), ' ');
    const Case cases[] = {
        {"the largest velkin writes", largest, true},
        {"at the bound", padded, true, false},
        {"one byte past it", padded + ' ', false},
        {"far past it", example + QByteArray(2 * kSettingsBound, '\0'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig again(false);
        again.fs.addFile("C:\\Tools\\init.ini", c.file);
        again.form->AppDir = "C:\\Tools\\";
        const StoredPlace p = ReadSettings(*again.form);
        if (c.read) {
            // Button 5 tells the files apart: hidden in the example, shown in the largest file. A
            // start directory other than AppDir shows that the items were read and not defaulted.
            EXPECT_EQ(again.form->TB.button(5).visible(), c.findShown);
            EXPECT_NE(p.startDirectory, again.form->AppDir);
        } else {
            expectDefaultsFrom(*again.form, p, 'A');
        }
    }
}

// Line 3 holds the window as it is, in the number form of the file: whole twips, finite, within
// what single precision holds exactly, whatever the place held (the view never hands on such,
// but a close before the window was placed writes the model's).
TEST(WriteSettings, TheWindowPlaceIsWrittenAsWholeTwipsInRange) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Place place;
        const char* line;
    };
    // 4935.5 goes up to 4936. Finite values are held within plus or minus 16777215, which is 2^24
    // - 1, while infinities and NaN become 0 instead of the limit.
    const Case cases[] = {
        {{1200, 900, 4935, 7200}, "1200,900,4935,7200"},
        {{-45, -450.4, 4935.5, 4934.6}, "-45,-450,4936,4935"},
        {{0, 0, 1e308, 1e308}, "0,0,16777215,16777215"},
        {{-9.22337203685478e18, 0, 99999999, 4935}, "-16777215,0,16777215,4935"},
        {{inf, -inf, std::nan(""), 4935}, "0,0,0,4935"},
    };
    for (const Case& c : cases) {
        Rig rig(false);
        rig.fs.addDir("C:\\Tools");
        rig.form->AppDir = "C:\\Tools\\";
        rig.form->window.placeReported(c.place);
        ASSERT_TRUE(WriteSettings(*rig.form));
        EXPECT_EQ(
            QString::fromLatin1(rig.fs.contents("C:\\Tools\\init.ini")).split("\r\n").value(2),
            c.line);
    }
}
