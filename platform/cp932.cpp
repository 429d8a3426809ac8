#include "cp932.h"

#include <QStringDecoder>

#include <array>
#include <iconv.h>
#include <mutex>
#include <unordered_map>

namespace cp932 {
namespace {

constexpr char16_t kUndefinedPair = 0x30FB; // KATAKANA MIDDLE DOT, Windows' default for cp932

bool isLead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool isTrail(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

struct Tables {
    std::array<char16_t, 256> single{};
    // Index (lead << 8 | trail); 0 where the pair is not a character of the code page.
    std::vector<char16_t> pair = std::vector<char16_t>(65536, 0);
    std::unordered_map<char16_t, quint16> reverse;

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
        // Lead bytes standing alone keep a character of their own: PUA after the others.
        char16_t loneLead = 0xF8F4;
        for (int b = 0x81; b <= 0xFC; ++b)
            if (isLead(b))
                single[b] = loneLead++;

        iconv_t cd = iconv_open("UTF-16LE", "CP932");
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLead(lead))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!isTrail(trail))
                    continue;
                char in[2] = {char(lead), char(trail)};
                char out[8] = {};
                char* ip = in;
                char* op = out;
                size_t il = 2, ol = sizeof out;
                char16_t c = kUndefinedPair;
                if (cd != iconv_t(-1)) {
                    iconv(cd, nullptr, nullptr, nullptr, nullptr);
                    if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && ol == sizeof out - 2)
                        c = char16_t(quint8(out[0]) | quint8(out[1]) << 8);
                }
                pair[lead << 8 | trail] = c;
                if (c != kUndefinedPair && !reverse.count(c))
                    reverse.emplace(c, quint16(lead << 8 | trail));
            }
        }
        if (cd != iconv_t(-1))
            iconv_close(cd);
        for (int b = 0; b < 256; ++b)
            if (single[b] != 0 || b == 0)
                reverse[single[b]] = quint16(b);
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

} // namespace

QString decode(const QByteArray& bytes) {
    const Tables& t = tables();
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        unsigned char b = p[i];
        if (isLead(b) && i + 1 < n && isTrail(p[i + 1])) {
            out.append(QChar(t.pair[b << 8 | p[i + 1]]));
            ++i;
        } else {
            out.append(QChar(t.single[b]));
        }
    }
    return out;
}

int codeOf(QChar c) {
    const Tables& t = tables();
    auto it = t.reverse.find(c.unicode());
    return it == t.reverse.end() ? -1 : it->second;
}

bool canEncode(const QString& text) {
    for (QChar c : text)
        if (codeOf(c) < 0)
            return false;
    return true;
}

QByteArray encode(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        int code = codeOf(c);
        if (code < 0)
            out.append('?');
        else if (code > 0xFF)
            out.append(char(code >> 8)).append(char(code & 0xFF));
        else
            out.append(char(code));
    }
    return out;
}

static const QByteArray kBom("\xEF\xBB\xBF");

QByteArray encodeText(const QString& text) {
    if (canEncode(text))
        return encode(text);
    return kBom + text.toUtf8();
}

QString decodeText(const QByteArray& bytes) {
    if (bytes.startsWith(kBom))
        return QString::fromUtf8(bytes.mid(kBom.size()));
    return decode(bytes);
}

QString decodeGuess(const QByteArray& bytes) {
    if (bytes.startsWith(kBom))
        return QString::fromUtf8(bytes.mid(kBom.size()));
    bool multiByte = false;
    for (char c : bytes)
        if (quint8(c) >= 0x80) {
            multiByte = true;
            break;
        }
    if (multiByte) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (!utf8.hasError())
            return text;
    }
    return decode(bytes);
}

} // namespace cp932
