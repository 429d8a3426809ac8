#include "cp932.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

QByteArray bytes(std::initializer_list<int> b) {
    QByteArray out;
    for (int x : b)
        out.append(char(x));
    return out;
}

struct DecodeCase {
    const char* name;
    QByteArray in;
    QString out;
};

TEST(Cp932, DecodesAsWindowsDoes) {
    const DecodeCase cases[] = {
        {"ascii", "abc", "abc"},
        {"hiragana", bytes({0x82, 0xA0}), QString::fromUtf8("あ")},
        {"kanji", bytes({0x93, 0xFA, 0x96, 0x7B}), QString::fromUtf8("日本")},
        {"halfwidth katakana", bytes({0xB1}), QString::fromUtf8("ｱ")},
        {"nec special", bytes({0x87, 0x40}), QString::fromUtf8("①")},
        {"backslash stays", bytes({0x5C}), "\\"},
        {"lead with a bad trail is two characters", bytes({0x82, 0x20}).append("x"),
         QString(QChar(0xF8F4 + 1)) + " x"},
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

TEST(Cp932, EncodeRoundTripsEveryDecodedByte) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)))
            all.append(char(b));
    all += bytes({0x82, 0xA0, 0x88, 0x9F, 0xEA, 0xA4});
    EXPECT_EQ(cp932::encode(cp932::decode(all)), all);
}

TEST(Cp932, CodeOfDoubleByteCharactersReadsNegative) {
    EXPECT_LT(qint16(cp932::codeOf(QString::fromUtf8("あ")[0])), 0);
    EXPECT_GT(qint16(cp932::codeOf(QChar('A'))), 0);
    EXPECT_GT(qint16(cp932::codeOf(QString::fromUtf8("ｱ")[0])), 0);
    EXPECT_EQ(cp932::codeOf(QChar(0x20AC)), -1); // euro sign: not in the code page
}

TEST(Cp932, TextOutsideTheCodePageSurvivesAsUtf8WithMark) {
    const QString jp = QString::fromUtf8("日本語のテキスト");
    EXPECT_TRUE(cp932::canEncode(jp));
    EXPECT_EQ(cp932::encodeText(jp), cp932::encode(jp));
    EXPECT_EQ(cp932::decodeText(cp932::encodeText(jp)), jp);

    const QString mixed = QString::fromUtf8("café € 😀 日本");
    EXPECT_FALSE(cp932::canEncode(mixed));
    const QByteArray written = cp932::encodeText(mixed);
    EXPECT_TRUE(written.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(cp932::decodeText(written), mixed);
}

TEST(Cp932, GuessTellsUtf8FromShiftJis) {
    const QString jp = QString::fromUtf8("ドレミ");
    EXPECT_EQ(cp932::decodeGuess(jp.toUtf8()), jp);
    EXPECT_EQ(cp932::decodeGuess(cp932::encode(jp)), jp);
    EXPECT_EQ(cp932::decodeGuess("\xEF\xBB\xBF" + jp.toUtf8()), jp);
    EXPECT_EQ(cp932::decodeGuess("plain"), "plain");
}

} // namespace
