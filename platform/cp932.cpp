#include "cp932.h"

#include <QStringDecoder>

#include <array>
#include <iconv.h>
#include <vector>

namespace cp932 {
namespace {

// The code page's user-defined rows F040-F9FC decode to U+E000-U+E757; the characters
// of bytes it gives no character start above them, so none equals a real character.
constexpr char16_t kUndefinedPairBase = 0xE758;
constexpr char16_t kLoneLeadBase = 0xF700; // + the byte: U+F781..U+F7FC
constexpr int kNone = -1;
// Codes are kept in 16 bits (a pair's lead is at most FC): this one is none.
constexpr quint16 kNoCode = 0xFFFF;
constexpr int kFirstLead = 0x81;

bool isLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool isTrailByte(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Windows writes a character that has two or three codes with the first of: the JIS rows,
// the NEC row 13 (87xx), the IBM rows (FA-FC); never with the NEC-selected IBM rows (ED, EE).
int preference(int code) {
    const int lead = code >> 8;
    return lead == 0xED || lead == 0xEE ? 1 : 0;
}

// Resident for the program's life, so kept small: 16-bit codes, and pairs by the lead's row
// from 81 on (200 KiB in all).
struct Tables {
    std::array<char16_t, 256> single{};
    std::vector<char16_t> pairs = std::vector<char16_t>((0xFD - kFirstLead) << 8, 0);
    std::vector<quint16> codes = std::vector<quint16>(65536, kNoCode); // character -> code
    std::vector<bool> loneLead = std::vector<bool>(65536, false);   // character of a lone lead
    std::vector<bool> substitute = std::vector<bool>(65536, false); // of a byte without one

    // The character of a lead byte (81-9F, E0-FC) and a trail byte.
    char16_t pair(unsigned char lead, unsigned char trail) const {
        return pairs[(lead - kFirstLead) << 8 | trail];
    }
    int code(char16_t c) const {
        return codes[c] == kNoCode ? kNone : codes[c];
    }

    void give(char16_t c, int byteCode) {
        const int old = code(c);
        if (old == kNone || preference(byteCode) < preference(old))
            codes[c] = quint16(byteCode);
    }

    Tables() {
        for (int b = 0; b < 0x80; ++b)
            single[b] = char16_t(b);
        for (int b = 0xA1; b <= 0xDF; ++b)
            single[b] = char16_t(0xFF61 + (b - 0xA1));
        single[0x80] = 0x0080;
        single[0xA0] = 0xF8F0;
        single[0xFD] = 0xF8F1;
        single[0xFE] = 0xF8F2;
        single[0xFF] = 0xF8F3;
        for (int b = 0x81; b <= 0xFC; ++b)
            if (isLeadByte(b)) {
                single[b] = char16_t(kLoneLeadBase + b);
                loneLead[single[b]] = true;
            }
        for (int b : {0x80, 0xA0, 0xFD, 0xFE, 0xFF})
            substitute[single[b]] = true;
        for (int b = 0x81; b <= 0xFC; ++b)
            if (isLeadByte(b))
                substitute[single[b]] = true;
        for (int b = 0; b < 256; ++b)
            give(single[b], b);

        iconv_t cd = iconv_open("UTF-16LE", "CP932");
        char16_t undefined = kUndefinedPairBase;
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLeadByte(lead))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!isTrailByte(trail))
                    continue;
                char in[2] = {char(lead), char(trail)};
                char out[8] = {};
                char* ip = in;
                char* op = out;
                size_t il = 2, ol = sizeof out;
                char16_t c = 0;
                if (cd != iconv_t(-1)) {
                    iconv(cd, nullptr, nullptr, nullptr, nullptr);
                    if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && ol == sizeof out - 2)
                        c = char16_t(quint8(out[0]) | quint8(out[1]) << 8);
                }
                // A pair the code page leaves empty still reads as one character, and
                // one of its own, so its bytes come back when it is written.
                if (c == 0) {
                    c = undefined++;
                    substitute[c] = true;
                }
                pairs[(lead - kFirstLead) << 8 | trail] = c;
                give(c, lead << 8 | trail);
            }
        }
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

} // namespace

void prepare() {
    tables();
}

QString decode(const QByteArray& bytes) {
    const Tables& t = tables();
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* o = out.data();
    qsizetype k = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        if (isLeadByte(b) && i + 1 < n && isTrailByte(p[i + 1])) {
            o[k++] = QChar(t.pair(b, p[i + 1]));
            ++i;
        } else {
            o[k++] = QChar(t.single[b]);
        }
    }
    out.truncate(k);
    return out;
}

int codeOf(QChar c) {
    return tables().code(c.unicode());
}

bool isLead(unsigned char b) {
    return isLeadByte(b);
}

bool isSubstitute(QChar c) {
    return tables().substitute[c.unicode()];
}

bool isTrail(unsigned char b) {
    return isTrailByte(b);
}

bool canEncode(const QString& text) {
    const Tables& t = tables();
    bool afterLoneLead = false;
    for (QChar c : text) {
        const int code = t.code(c.unicode());
        if (code == kNone)
            return false;
        // A lone lead byte before a byte that could trail it would read back as a pair.
        const int first = code > 0xFF ? code >> 8 : code;
        if (afterLoneLead && isTrailByte(first))
            return false;
        afterLoneLead = t.loneLead[c.unicode()];
    }
    return true;
}

// Unencodable characters become '?' when asked, or end the encoding.
static std::optional<QByteArray> encodeWith(const QString& text, bool replace) {
    const Tables& t = tables();
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        const int code = t.code(c.unicode());
        if (code == kNone) {
            if (!replace)
                return std::nullopt;
            out.append('?');
        } else if (code > 0xFF) {
            out.append(char(code >> 8)).append(char(code & 0xFF));
        } else {
            out.append(char(code));
        }
    }
    return out;
}

QByteArray encode(const QString& text) {
    return *encodeWith(text, true);
}

std::optional<QByteArray> encodeRaw(const QString& text) {
    return encodeWith(text, false);
}

static const QByteArray kBom("\xEF\xBB\xBF");

// UTF-8 with a byte-order mark kept as the character U+FEFF: Qt's own fromUtf8() drops a
// leading one, which would take a text's first character with it.
static QString fromUtf8Exactly(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(bytes);
}

QString fromUtf8(const QByteArray& bytes) {
    return fromUtf8Exactly(bytes);
}

// A leading mark followed by bytes that are not UTF-8 is code page 932 like the rest.
static bool markedUtf8(const QByteArray& bytes) {
    return bytes.startsWith(kBom) && isUtf8(bytes.sliced(kBom.size()));
}

QByteArray encodeText(const QString& text) {
    // Code page 932 bytes that begin as the mark does, with UTF-8 after it, would be read
    // back as UTF-8.
    if (canEncode(text)) {
        QByteArray bytes = encode(text);
        if (!markedUtf8(bytes))
            return bytes;
    }
    return kBom + text.toUtf8();
}

QString decodeText(const QByteArray& bytes) {
    if (markedUtf8(bytes))
        return fromUtf8Exactly(QByteArrayView(bytes).sliced(kBom.size()));
    return decode(bytes);
}

bool isUtf8(const QByteArray& bytes, bool* multiByte) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    bool multi = false;
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0)
                lo = 0xA0; // no overlong forms
            if (b == 0xED)
                hi = 0x9F; // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0)
                lo = 0x90;
            if (b == 0xF4)
                hi = 0x8F; // nothing past U+10FFFF
        } else {
            return false;
        }
        if (i + len > n || p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (int k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        multi = true;
        i += len;
    }
    if (multiByte)
        *multiByte = multi;
    return true;
}

QString decodeGuess(const QByteArray& bytes) {
    // What Notepad writes as "Unicode": UTF-16 behind its byte-order mark.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes[0] == '\xFF' ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        return utf16.decode(QByteArrayView(bytes).sliced(2));
    }
    if (bytes.startsWith(kBom))
        return fromUtf8Exactly(QByteArrayView(bytes).sliced(kBom.size()));
    bool multiByte = false;
    if (isUtf8(bytes, &multiByte) && multiByte)
        return fromUtf8Exactly(bytes);
    return decode(bytes);
}

} // namespace cp932
