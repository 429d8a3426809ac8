// Names in cue sheets against the names of the user's files: code page 932 and UTF-8,
// letter case, composed and decomposed kana, folders written with "\".
#include "cp932.h"
#include "sheetnames.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

using sheetnames::Part;

std::vector<QString> texts(const std::vector<Part>& parts) {
    std::vector<QString> out;
    for (const Part& p : parts)
        out.push_back(p.text);
    return out;
}

// Byte 0x5C is both the backslash and a legal second byte in code page 932, so cutting the raw
// bytes would break characters apart. In 95 5C 5C 83 5C the first 5C ends 表, the second separates
// and the third ends ソ: two parts, not four.
TEST(SheetNames, SeparatorsAreTakenAfterDecoding) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool cp932;
        std::vector<QString> parts;
    };
    // The expected lists also fix the edges: both slashes separate in either encoding, a leading
    // slash gives an empty first part, and a drive stays as an ordinary part. 0x2F is no valid
    // second byte, so the slash after a lone 0x81 still separates.
    const Case cases[] = {
        {"表 and ソ end in 0x5C",
         "\x95\x5C\x5C\x83\x5C.bin",
         true,
         {QString::fromUtf8("表"), QString::fromUtf8("ソ.bin")}},
        {"能 and 十",
         "\x94\x5C\x2F\x8F\x5C.wav",
         true,
         {QString::fromUtf8("能"), QString::fromUtf8("十.wav")}},
        {"UTF-8 up a folder", "..\\audio\\01.wav", false, {"..", "audio", "01.wav"}},
        {"a Windows drive", "C:\\Music\\x.wav", true, {"C:", "Music", "x.wav"}},
        {"from the root", "/srv/x.wav", false, {"", "srv", "x.wav"}},
        {"a lone lead byte before a separator", "\x81/a", true, {cp932::decode("\x81"), "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(sheetnames::split(c.bytes, c.cp932)), c.parts);
    }
    // Each part keeps the bytes it was written with.
    const auto parts = sheetnames::split("\x95\x5C\x5C\x83\x5C.bin", true);
    // The separating 5C belongs to neither part, while the one that ends each character is kept.
    EXPECT_EQ(parts[0].bytes, "\x95\x5C");
    EXPECT_EQ(parts[1].bytes, "\x83\x5C.bin");
}

TEST(SheetNames, FoldingIgnoresCaseAndNormalisation) {
    const QString nfc = QString::fromUtf8("ガイド Track01.WAV");
    EXPECT_EQ(sheetnames::folded(nfc),
              sheetnames::folded(nfc.normalized(QString::NormalizationForm_D).toLower()));
    // Full-width letters fold by case as well, and the wave dash equals the full-width tilde, a
    // different code point.
    EXPECT_EQ(sheetnames::folded(QString::fromUtf8("ＡＢ〜")),
              sheetnames::folded(QString::fromUtf8("ａｂ～")));
    // Folding must join a base kana and its voicing mark, not drop the mark, or different names
    // would become one.
    EXPECT_NE(sheetnames::folded(QString::fromUtf8("ガ")),
              sheetnames::folded(QString::fromUtf8("カ")));
    // The extension survives folding, so a file converted to another format cannot be found by
    // folded equality alone.
    EXPECT_NE(sheetnames::folded("01.wav"), sheetnames::folded("01.flac"));
}

// Any name, written in the sheet in one form and on the disk in another (code page 932 or
// UTF-8, letters in another case, kana decomposed), is found among other files; where two
// files differ from it only so, neither is taken.
TEST(SheetNames, RoundTripOfNamesBetweenSheetAndDisk) {
    // Holds characters ending in 0x5C, voiced and half-width kana, and é, which code page 932
    // lacks. There is no separator, so a name is one part. Picking goes by QChar, so every
    // character added must fit one UTF-16 unit.
    const QString alphabet = QString::fromUtf8("abcXYZ019 -_.表ソ能十がぱヴ青空ｱｲ〜éÅ");
    // The fixed seed gives the same 500 rounds on each run, so a failure can be repeated.
    QRandomGenerator rng(20);
    auto randomName = [&] {
        QString s;
        // The upper bound is exclusive: one to eight characters before the extension.
        for (int i = 0, n = rng.bounded(1, 9); i < n; ++i)
            s += alphabet[rng.bounded(int(alphabet.size()))];
        return s + ".wav";
    };
    auto flipCase = [&](QString s) {
        for (QChar& c : s)
            if (rng.bounded(2))
                c = c.isUpper() ? c.toLower() : c.toUpper();
        return s;
    };
    auto spelled = [](const QString& text, bool cp932) {
        return cp932 ? cp932::encode(text) : text.toUtf8();
    };
    for (int round = 0; round < 500; ++round) {
        const QString name = randomName();
        const bool sheetCp932 = cp932::canEncode(name) && rng.bounded(2);
        const Part wanted{spelled(name, sheetCp932), name};
        QString onDisk = rng.bounded(2) ? flipCase(name) : name;
        if (rng.bounded(2))
            onDisk = onDisk.normalized(QString::NormalizationForm_D);
        // Asked again for the disk's spelling, because decomposing can bring in combining marks
        // that the code page cannot hold even where it holds the name.
        const bool diskCp932 = cp932::canEncode(onDisk) && rng.bounded(2);
        std::vector<QByteArray> entries;
        for (int i = 0, n = rng.bounded(0, 6); i < n; ++i) {
            const QString other = randomName();
            // A neighbour that folds to the same name would make the answer ambiguous, so it is
            // left out and the expected index stays certain.
            if (sheetnames::folded(other) != sheetnames::folded(name))
                entries.push_back(spelled(other, rng.bounded(2)));
        }
        // The added one allows the last place too, and gives 0 when there are no neighbours.
        const int at = rng.bounded(int(entries.size()) + 1);
        entries.insert(entries.begin() + at, spelled(onDisk, diskCp932));
        SCOPED_TRACE((name + " on disk " + onDisk).toStdString());
        EXPECT_EQ(sheetnames::match(wanted, entries), at);
        // A second file equal when folded: only a name spelled exactly is still found.
        const QString twin = flipCase(name).normalized(QString::NormalizationForm_D);
        // A twin equal to the name would itself be an exact spelling, and one equal to the disk's
        // text would not be a second name.
        if (twin == name || twin == onDisk)
            continue;
        entries.push_back(spelled(twin, false));
        // Exact means equal text, whatever the encodings. For "a.wav" in the sheet, "a.wav" beside
        // "A.wav" is found, but "A.wav" beside "a.WAV" gives -1. The twin goes last, so the index
        // still holds.
        EXPECT_EQ(sheetnames::match(wanted, entries), onDisk == name ? at : -1);
    }
}

struct Folder : ::testing::Test {
    QTemporaryDir tmp;
    std::string dir() const { return QFile::encodeName(tmp.path()).toStdString(); }
    // Starting at 1 skips the root slash. Folders that already exist merely make mkdir fail, which
    // is ignored. Cutting at "/" is sound for code page 932 too, as 0x2F is never a second byte.
    void touch(const QByteArray& relative) {
        const QByteArray path = QFile::encodeName(tmp.path()) + "/" + relative;
        // Folder by folder, by bytes: a code page 932 name is no UTF-8 text.
        for (qsizetype slash = path.indexOf('/', 1); slash > 0;
             slash = path.indexOf('/', slash + 1))
            ::mkdir(path.first(slash).constData(), 0700);
        if (std::FILE* f = std::fopen(path.constData(), "wb"))
            std::fclose(f);
    }
    std::optional<std::string> find(const QByteArray& name, bool cp932 = false) const {
        auto found = sheetnames::find(dir(), name, cp932);
        // Only a result inside the folder is made relative; one from elsewhere keeps its full path
        // and so fails the comparison.
        if (found && found->rfind(dir() + "/", 0) == 0)
            found->erase(0, dir().size() + 1);
        return found;
    }
};

TEST_F(Folder, FilesAreFoundAsUsersHaveThem) {
    touch("audio/Disc 1/track01.wav");
    touch("rip/01.flac");
    touch("rip/02.WAV");
    touch(cp932::encode(QString::fromUtf8("表/ソ.bin")));
    touch(QString::fromUtf8("ライブ/ガイド.wav").normalized(QString::NormalizationForm_D).toUtf8());
    // These two need a file system that tells case apart; otherwise they would be one file.
    touch("twins/A.wav");
    touch("twins/a.wav");
    touch("beside.wav");
    QDir().mkpath(tmp.path() + "/folder.wav");
    // Asserted, because without the FIFO its case below would pass merely as a missing file.
    ASSERT_EQ(::mkfifo((QFile::encodeName(tmp.path()) + "/fifo.wav").constData(), 0600), 0);
    struct Case {
        const char* name;
        QByteArray written;
        bool cp932;
        std::optional<std::string> found;
    };
    // "twins/A.WAV" matches both twins only when folded, so neither is taken, while "twins/a.wav"
    // is spelled exactly. The drive path has no folders here to follow, so its last part alone is
    // sought beside the sheet, still ignoring case.
    const Case cases[] = {
        {"folders and file in another case", "AUDIO\\disc 1\\Track01.WAV", false,
         "audio/Disc 1/track01.wav"},
        {"code page 932 folder and file", cp932::encode(QString::fromUtf8("表\\ソ.bin")), true,
         cp932::encode(QString::fromUtf8("表/ソ.bin")).toStdString()},
        {"composed in the sheet, decomposed on disk",
         QString::fromUtf8("ライブ\\ガイド.wav").toUtf8(), false,
         QString::fromUtf8("ライブ/ガイド.wav")
             .normalized(QString::NormalizationForm_D)
             .toUtf8()
             .toStdString()},
        {"converted to FLAC", "rip\\01.wav", false, "rip/01.flac"},
        {"converted in another case", "rip/02.flac", false, "rip/02.WAV"},
        {"two files alike", "twins/A.WAV", false, std::nullopt},
        {"one of two spelled exactly", "twins/a.wav", false, "twins/a.wav"},
        {"a Windows path: the name beside the sheet", "D:\\Rips\\Beside.wav", false, "beside.wav"},
        {"a folder of the name", "folder.wav", false, std::nullopt},
        {"a FIFO", "fifo.wav", false, std::nullopt},
        {"a folder ending the name", "audio\\", false, std::nullopt},
        {"missing", "none.wav", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find(c.written, c.cp932), c.found);
    }
}

} // namespace
