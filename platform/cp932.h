#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Windows code page 932 (Shift-JIS), exact both ways.
//
// A lead byte (81-9F, E0-FC) followed by a valid trail byte (40-7E, 80-FC) is one
// character; every other byte is one character of its own. Bytes the code page gives no
// character keep distinct private-use characters that no real byte pair decodes to:
// 80 -> U+0080, A0 and FD..FF -> U+F8F0..U+F8F3, a lone lead byte b -> U+F700 + b, and a
// lead and trail pair the code page leaves empty -> one character from U+E758 on. So
// FF, 01 and 03 stay three characters and any bytes decode and encode back unchanged,
// except that a character with two codes (NEC and IBM rows) is written as Windows
// writes it.
namespace cp932 {

// Builds the code page's tables now, from any thread; else the first call below does.
void prepare();

QString decode(const QByteArray& bytes);

bool isLead(unsigned char b);
bool isTrail(unsigned char b);

// True when encode() gives bytes that decode to text again: every character has a code,
// and no lone lead byte's character stands before one whose first byte would pair with it.
bool canEncode(const QString& text);

// Characters without a code page 932 form become "?"; callers that must not lose text
// check canEncode() first (see encodeText()).
QByteArray encode(const QString& text);

// Every character to its code, a lone lead byte's character to that byte whatever follows;
// nothing when a character has no code. Gives back the bytes of a name the host's file
// names were read from.
std::optional<QByteArray> encodeRaw(const QString& text);

// True for a character the codec gives to bytes that the code page has no character for:
// U+0080, U+F8F0..U+F8F3, a lone lead byte's, an empty pair's.
bool isSubstitute(QChar c);

// The code of one character in the code page as a 16-bit value (lead byte high), or
// -1 when the character has none. Double-byte characters read negative as int16.
int codeOf(QChar c);

// True when bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF); multiByte tells whether any sequence was longer than one byte.
bool isUtf8(const QByteArray& bytes, bool* multiByte = nullptr);

// UTF-8 to text, a leading byte-order mark kept as the character U+FEFF.
QString fromUtf8(const QByteArray& bytes);

// The programs' own files (init.ini, temp.tmp): code page 932 when it holds every
// character, otherwise UTF-8 behind a byte-order mark, so nothing typed is ever lost.
QByteArray encodeText(const QString& text);

// Reads what encodeText() wrote: UTF-8 after a leading byte-order mark when all that follows
// it is UTF-8, otherwise code page 932 (the mark's bytes included), so that such a file
// comes back byte for byte. Never guessed: many code page 932 texts are valid UTF-8 as well.
QString decodeText(const QByteArray& bytes);

// A user's text file: UTF-16 behind its byte-order mark (FF FE or FE FF); UTF-8 when it
// carries the UTF-8 mark or is entirely valid UTF-8 with at least one multi-byte sequence;
// otherwise code page 932.
QString decodeGuess(const QByteArray& bytes);

} // namespace cp932
