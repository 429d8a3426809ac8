// The codec's two round trips on any input: bytes decode and encode back to the same bytes
// (a pair that is a character's second code comes back as Windows' code of the same
// character), and a text the encoder accepts decodes back to the same text. File names
// and paths read from any bytes lead back to those bytes.
#include "cp932.h"
#include "hostnames.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

namespace {

bool isSecondaryCode(int code) {
    const int lead = code >> 8;
    return lead == 0x87 || lead == 0xED || lead == 0xEE || (lead >= 0xFA && lead <= 0xFC);
}

void require(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // Bytes, decoded then encoded.
    const QString text = cp932::decode(bytes);
    require(cp932::canEncode(text));
    const QByteArray back = cp932::encode(text);
    require(cp932::decode(back) == text);
    require(cp932::encodeRaw(text) == back);
    bool secondary = false;
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i)
        if (cp932::isLead(quint8(bytes[i])) && cp932::isTrail(quint8(bytes[i + 1]))) {
            secondary |= isSecondaryCode(quint8(bytes[i]) << 8 | quint8(bytes[i + 1]));
            ++i;
        }
    require(secondary || back == bytes);

    // The same input as UTF-16 text, encoded then decoded when the encoder accepts it.
    const QString units(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    if (cp932::canEncode(units))
        require(cp932::decode(cp932::encode(units)) == units);
    if (auto raw = cp932::encodeRaw(units))
        require(raw->size() >= units.size());

    // The programs' own files: what encodeText writes, decodeText reads back.
    require(cp932::decodeText(cp932::encodeText(units)) == units || !units.isValidUtf16());
    require(cp932::decodeText(cp932::encodeText(text)) == text);

    // The UTF-8 test agrees with Qt's decoder on what is well-formed.
    if (cp932::isUtf8(bytes))
        require(cp932::fromUtf8(bytes).toUtf8() == bytes);
    cp932::decodeGuess(bytes);

    // A path read from these bytes leads back to them, and to nothing else.
    if (!bytes.contains('\0')) {
        const QString path = hostnames::pathFromBytes(bytes);
        require(hostnames::toBytes(path) == bytes);
        const QByteArray absolute = '/' + bytes;
        require(hostnames::toBytes(hostnames::pathFromUrl(QUrl::fromEncoded(
                    "file://" + absolute.toPercentEncoding("/"), QUrl::StrictMode))) == absolute);
    }
    return 0;
}
