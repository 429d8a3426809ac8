#include "cp932.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <random>

namespace {

QByteArray bytes(std::initializer_list<int> b) {
    QByteArray out;
    for (int x : b)
        out.append(char(x));
    return out;
}

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString hex(const QByteArray& b) {
    return QString::fromLatin1(b.toHex(' '));
}

bool inSecondaryRows(int code) {
    const int lead = code >> 8;
    return lead == 0x87 || lead == 0xED || lead == 0xEE || (lead >= 0xFA && lead <= 0xFC);
}

struct DecodeCase {
    const char* name;
    QByteArray in;
    QString out;
};

TEST(Cp932, DecodesAsWindowsDoes) {
    const DecodeCase cases[] = {
        {"ascii", "abc", "abc"},
        {"hiragana", bytes({0x82, 0xA0}), u("あ")},
        {"kanji", bytes({0x93, 0xFA, 0x96, 0x7B}), u("日本")},
        {"halfwidth katakana", bytes({0xB1}), u("ｱ")},
        {"nec special", bytes({0x87, 0x40}), u("①")},
        {"ibm extension", bytes({0xFA, 0xE0}), QString(QChar(0xF929))}, // not U+6717
        {"middle dot", bytes({0x81, 0x45}), u("・")},
        {"microsoft wave dash", bytes({0x81, 0x60}), u("～")},
        {"microsoft reverse solidus", bytes({0x81, 0x5F}), u("＼")},
        {"microsoft minus", bytes({0x81, 0x7C}), u("－")},
        {"microsoft parallel", bytes({0x81, 0x61}), u("∥")},
        {"microsoft cent", bytes({0x81, 0x91}), u("￠")},
        {"first user-defined", bytes({0xF0, 0x40}), QString(QChar(0xE000))},
        {"last user-defined", bytes({0xF9, 0xFC}), QString(QChar(0xE757))},
        {"backslash stays", bytes({0x5C}), "\\"},
        {"lead with a bad trail is two characters", bytes({0x82, 0x20}).append("x"),
         QString(QChar(0xF782)) + " x"},
        {"lone lead E5 is no ideograph", bytes({0xE5}), QString(QChar(0xF7E5))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp932::decode(c.in), c.out) << c.name;
}

TEST(Cp932, UnassignedSingleBytesStayDistinct) {
    const QString s = cp932::decode(bytes({0x80, 0xA0, 0xFD, 0xFE, 0xFF, 0x01, 0x03}));
    ASSERT_EQ(s.size(), 7);
    QSet<QChar> distinct(s.begin(), s.end());
    EXPECT_EQ(distinct.size(), 7);
    EXPECT_EQ(s[0], QChar(0x0080));
    EXPECT_EQ(s[1], QChar(0xF8F0));
    EXPECT_EQ(s[4], QChar(0xF8F3));
    EXPECT_NE(s[4], QChar(0x1A)); // what Qt's own converter gives all of them
}

TEST(Cp932, LoneLeadByteAtTheEndIsOneCharacter) {
    EXPECT_EQ(cp932::decode(bytes({'a', 0x82})).size(), 2);
}

// Every single byte decodes to one character of its own and encodes back to itself.
TEST(Cp932Property, EverySingleByteRoundTrips) {
    QSet<QChar> seen;
    for (int b = 0; b < 256; ++b) {
        const QByteArray in(1, char(b));
        const QString text = cp932::decode(in);
        ASSERT_EQ(text.size(), 1) << b;
        EXPECT_FALSE(seen.contains(text[0])) << b;
        seen.insert(text[0]);
        EXPECT_TRUE(cp932::canEncode(text)) << b;
        EXPECT_EQ(cp932::encode(text), in) << b;
        EXPECT_EQ(cp932::codeOf(text[0]), b);
    }
}

// Every pair of bytes decodes and encodes back to the same bytes, except a pair that is
// the second code of a character (NEC and IBM rows): it comes back as Windows' code of
// the same character. No two codes share a character otherwise, and none of the
// characters given to bytes without one equals a character of the code page.
TEST(Cp932Property, EveryBytePairRoundTrips) {
    QHash<QChar, QList<int>> codesOf;
    int changed = 0;
    for (int i = 0; i < 65536; ++i) {
        const QByteArray in = bytes({i >> 8, i & 0xFF});
        const QString text = cp932::decode(in);
        ASSERT_TRUE(cp932::canEncode(text)) << hex(in).toStdString();
        const QByteArray out = cp932::encode(text);
        EXPECT_EQ(cp932::decode(out), text) << hex(in).toStdString();
        const bool isPair = cp932::isLead(i >> 8) && cp932::isTrail(i & 0xFF);
        if (isPair) {
            ASSERT_EQ(text.size(), 1);
            codesOf[text[0]].append(i);
        } else {
            EXPECT_EQ(text.size(), 2);
        }
        if (out != in) {
            ++changed;
            EXPECT_TRUE(isPair && inSecondaryRows(i)) << hex(in).toStdString();
        }
    }
    for (int b = 0; b < 256; ++b)
        EXPECT_FALSE(codesOf.contains(cp932::decode(QByteArray(1, char(b)))[0])) << b;
    int shared = 0;
    for (auto it = codesOf.begin(); it != codesOf.end(); ++it) {
        if (it->size() < 2)
            continue;
        ++shared;
        // The code written is the first one outside the NEC-selected IBM rows.
        int chosen = -1;
        for (int code : *it)
            if ((code >> 8) != 0xED && (code >> 8) != 0xEE) {
                chosen = code;
                break;
            }
        EXPECT_EQ(cp932::codeOf(it.key()), chosen)
            << QString::number(it->first(), 16).toStdString();
        for (int k = 1; k < it->size(); ++k)
            EXPECT_TRUE(inSecondaryRows(it->at(k)));
    }
    EXPECT_EQ(shared, 396); // the characters of the NEC and IBM rows that have two codes
    EXPECT_EQ(changed, 398);
}

QByteArray randomBytes(std::mt19937& rng) {
    // Biased to lead and trail bytes, where the code page's edge cases lie.
    static const int interesting[] = {0x00, 0x01, 0x03, 0x40, 0x41, 0x7E, 0x7F, 0x80, 0x81,
                                      0x82, 0x9F, 0xA0, 0xA1, 0xDF, 0xE0, 0xE5, 0xED, 0xEE,
                                      0xEF, 0xF0, 0xF9, 0xFA, 0xFC, 0xFD, 0xFE, 0xFF};
    std::uniform_int_distribution<int> len(0, 40), any(0, 255), pick(0, 2),
        which(0, int(std::size(interesting)) - 1);
    QByteArray b;
    for (int n = len(rng); n > 0; --n)
        b.append(char(pick(rng) ? interesting[which(rng)] : any(rng)));
    return b;
}

// Random byte strings: decoding then encoding gives the same bytes (pairs of the NEC and
// IBM rows aside, which give the same text), and the text always encodes.
TEST(Cp932Property, RandomBytesRoundTrip) {
    std::mt19937 rng(932);
    for (int i = 0; i < 20000; ++i) {
        const QByteArray in = randomBytes(rng);
        const QString text = cp932::decode(in);
        ASSERT_TRUE(cp932::canEncode(text)) << hex(in).toStdString();
        const QByteArray out = cp932::encode(text);
        ASSERT_EQ(cp932::decode(out), text) << hex(in).toStdString();
        ASSERT_EQ(cp932::encodeRaw(text), out);
        bool secondary = false;
        for (qsizetype k = 0; k + 1 < in.size(); ++k)
            if (cp932::isLead(quint8(in[k])) && cp932::isTrail(quint8(in[k + 1]))) {
                secondary |= inSecondaryRows(quint8(in[k]) << 8 | quint8(in[k + 1]));
                ++k;
            }
        if (!secondary) {
            ASSERT_EQ(out, in) << hex(in).toStdString();
        }
    }
}

// Random texts from characters of the code page, its own private characters and
// characters outside it: every text the encoder accepts decodes back to itself, and a
// text is refused only for a character without a code or a lone lead byte's character
// before a byte that would pair with it.
TEST(Cp932Property, RandomTextRoundTripsWhenAccepted) {
    std::mt19937 rng(31);
    QList<QChar> alphabet;
    for (int b = 0; b < 256; ++b)
        alphabet.append(cp932::decode(QByteArray(1, char(b)))[0]);
    for (int i : {0x82A0, 0x8145, 0x8754, 0x879A, 0x889F, 0xEA40, 0xED40, 0xFA40, 0xFAE0, 0xFC4B,
                  0xF040, 0x8540, 0xEB40, 0xFCFC})
        alphabet.append(cp932::decode(bytes({i >> 8, i & 0xFF}))[0]);
    for (int c : {0x20AC, 0x00E9, 0xD83D, 0xDE00, 0xF900, 0xF8FF})
        alphabet.append(QChar(char16_t(c)));
    std::uniform_int_distribution<int> len(0, 12), pick(0, int(alphabet.size()) - 1);
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        QString text;
        for (int n = len(rng); n > 0; --n)
            text.append(alphabet[pick(rng)]);
        bool expectable = true;
        for (qsizetype k = 0; k < text.size(); ++k) {
            const int code = cp932::codeOf(text[k]);
            if (code < 0)
                expectable = false;
            const bool lone = code >= 0 && code <= 0xFF && cp932::isLead(code);
            if (lone && k + 1 < text.size()) {
                const int next = cp932::codeOf(text[k + 1]);
                if (next >= 0 && cp932::isTrail(next > 0xFF ? next >> 8 : next))
                    expectable = false;
            }
        }
        ASSERT_EQ(cp932::canEncode(text), expectable);
        if (!expectable)
            continue;
        ++accepted;
        ASSERT_EQ(cp932::decode(cp932::encode(text)), text)
            << hex(cp932::encode(text)).toStdString();
    }
    EXPECT_GT(accepted, 2000);
}

TEST(Cp932, EveryCharacterWithACodeDecodesBackToItself) {
    for (int c = 0; c < 65536; ++c) {
        const QString text = QString(QChar(char16_t(c)));
        if (cp932::codeOf(text[0]) < 0) {
            EXPECT_FALSE(cp932::canEncode(text));
            continue;
        }
        EXPECT_EQ(cp932::decode(cp932::encode(text)), text) << c;
    }
}

TEST(Cp932, WritesCharactersWithTwoCodesAsWindowsDoes) {
    const struct {
        const char* ch;
        int code;
    } cases[] = {
        {"∵", 0x81E6},  {"￢", 0x81CA}, {"≒", 0x81E0},  {"ⅰ", 0xFA40},  {"Ⅰ", 0x8754},
        {"№", 0x8782},  {"㈱", 0x878A}, {"纊", 0xFA5C}, {"￤", 0xFA55}, {"＇", 0xFA56},
        {"＂", 0xFA57}, {"・", 0x8145}, {"～", 0x8160}, {"＼", 0x815F},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp932::codeOf(u(c.ch)[0]), c.code) << c.ch;
    EXPECT_EQ(cp932::codeOf(QChar(0xF929)), 0xFAE0); // compatibility ideograph 朗
}

TEST(Cp932, LoneLeadBytesBeforeTrailBytesAreRefused) {
    const QString lone = cp932::decode(bytes({0x82}));
    EXPECT_TRUE(cp932::canEncode(lone));
    EXPECT_TRUE(cp932::canEncode(lone + " "));
    EXPECT_TRUE(cp932::canEncode(lone + "\r\n"));
    EXPECT_FALSE(cp932::canEncode(lone + "A"));          // 82 41 would be a pair
    EXPECT_FALSE(cp932::canEncode(lone + u("ｱ")));       // 82 B1 likewise
    EXPECT_FALSE(cp932::canEncode(lone + u("あ")));      // 82 82 A0 reads 82 82, A0
    EXPECT_TRUE(cp932::canEncode(lone + QChar(0xF8F3))); // FF never trails
    EXPECT_EQ(cp932::encodeRaw(lone + "A"), QByteArray("\x82"
                                                       "A"));
    EXPECT_FALSE(cp932::encodeRaw(u("€")).has_value());
}

TEST(Cp932, CodeOfDoubleByteCharactersReadsNegative) {
    EXPECT_LT(qint16(cp932::codeOf(u("あ")[0])), 0);
    EXPECT_GT(qint16(cp932::codeOf(QChar('A'))), 0);
    EXPECT_GT(qint16(cp932::codeOf(u("ｱ")[0])), 0);
    EXPECT_EQ(cp932::codeOf(QChar(0x20AC)), -1); // euro sign: not in the code page
}

TEST(Cp932, TextOutsideTheCodePageSurvivesAsUtf8WithMark) {
    const QString jp = u("日本語のテキスト・中黒");
    EXPECT_TRUE(cp932::canEncode(jp));
    EXPECT_EQ(cp932::encodeText(jp), cp932::encode(jp));
    EXPECT_EQ(cp932::decodeText(cp932::encodeText(jp)), jp);

    const QString mixed = u("café € 😀 日本");
    EXPECT_FALSE(cp932::canEncode(mixed));
    const QByteArray written = cp932::encodeText(mixed);
    EXPECT_TRUE(written.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(cp932::decodeText(written), mixed);

    // Code page 932 text whose bytes begin as the mark does is written as UTF-8.
    const QString likeMark = cp932::decode(bytes({0xEF, 0xBB, 0xBF, 0x41}));
    EXPECT_TRUE(cp932::encodeText(likeMark).startsWith("\xEF\xBB\xBF\xEE"));
    EXPECT_EQ(cp932::decodeText(cp932::encodeText(likeMark)), likeMark);

    // A text that begins with the character of the mark keeps it.
    const QString marked = QString(QChar(0xFEFF)) + "x";
    EXPECT_EQ(cp932::decodeText(cp932::encodeText(marked)), marked);
    EXPECT_EQ(cp932::decodeGuess("\xEF\xBB\xBF" + marked.toUtf8()), marked);

    // A lone lead byte read from a file and then followed by a letter cannot be written
    // as code page 932 without turning into a pair: it is written as UTF-8 instead.
    const QString joined = cp932::decode(bytes({0x82})) + "A";
    EXPECT_EQ(cp932::decodeText(cp932::encodeText(joined)), joined);
}

// The programs' own files are read as code page 932 even where the bytes are also valid
// UTF-8; only a user's file is guessed.
TEST(Cp932, OwnFilesAreNeverGuessed) {
    const QByteArray kana = bytes({0xC3, 0xBD, 0x20, 0xCF, 0xB2, 0x20, 0xD0, 0xBD});
    ASSERT_TRUE(cp932::isUtf8(kana));
    EXPECT_EQ(cp932::decodeText(kana), u("ﾃｽ ﾏｲ ﾐｽ"));
    EXPECT_EQ(cp932::encodeText(cp932::decodeText(kana)), kana);
    EXPECT_EQ(cp932::decodeGuess(kana), u("ý ϲ н"));
}

TEST(Cp932, GuessTellsUtf8FromShiftJis) {
    const QString jp = u("ドレミ");
    EXPECT_EQ(cp932::decodeGuess(jp.toUtf8()), jp);
    EXPECT_EQ(cp932::decodeGuess(cp932::encode(jp)), jp);
    EXPECT_EQ(cp932::decodeGuess("\xEF\xBB\xBF" + jp.toUtf8()), jp);
    EXPECT_EQ(cp932::decodeGuess("plain"), "plain");
    // Not UTF-8: an overlong form, a surrogate, a cut sequence.
    for (const QByteArray& bad : {bytes({0xC0, 0xAF}), bytes({0xED, 0xA0, 0x80}),
                                  bytes({0xE3, 0x81}), bytes({0xF4, 0x90, 0x80, 0x80})}) {
        EXPECT_FALSE(cp932::isUtf8(bad)) << hex(bad).toStdString();
        EXPECT_EQ(cp932::decodeGuess(bad), cp932::decode(bad));
    }
}

// The programs' own files: a leading mark is UTF-8 only when all that follows it is; code
// page 932 that merely begins with the mark's bytes comes back byte for byte.
TEST(Cp932, AMarkWithoutUtf8AfterItIsCodePage932) {
    const QByteArray cases[] = {
        bytes({0xEF, 0xBB, 0xBF, 0x61, 0x62, 0x63, 0x95, 0x5C, 0xFF, 0x0D, 0x0A}),
        bytes({0xEF, 0xBB, 0xBF, 0x82, 0xA0}), bytes({0xEF, 0xBB, 0xBF, 0xE3, 0x81}), // cut UTF-8
        bytes({0xEF, 0xBB, 0xBF, 0xB1}), // a half-width kana
    };
    for (const QByteArray& in : cases) {
        SCOPED_TRACE(hex(in).toStdString());
        ASSERT_FALSE(cp932::isUtf8(in.mid(3)));
        const QString text = cp932::decodeText(in);
        EXPECT_EQ(text, cp932::decode(in));
        EXPECT_FALSE(text.contains(QChar(0xFFFD)));
        EXPECT_EQ(cp932::encodeText(text), in);
    }
    // With UTF-8 after it the mark still means UTF-8.
    EXPECT_EQ(cp932::decodeText(bytes({0xEF, 0xBB, 0xBF, 0xE3, 0x81, 0x82})), u("あ"));
}

// A user's file that Notepad wrote as "Unicode" (UTF-16 behind its mark), in either order.
TEST(Cp932, GuessReadsUtf16BehindItsMark) {
    const QString text = u("日本語 text ♪\r\n😀");
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    EXPECT_EQ(cp932::decodeGuess(le), text);
    EXPECT_EQ(cp932::decodeGuess(be), text);
    EXPECT_EQ(cp932::decodeGuess("\xFF\xFE"), QString());
    EXPECT_EQ(cp932::decodeGuess(le + "\x41"), text + QChar(0xFFFD)); // a cut last unit
    // The programs' own files are never read so: FF FE are code page 932 bytes there.
    EXPECT_EQ(cp932::decodeText(le), cp932::decode(le));
}

} // namespace
