#pragma once

#include <QByteArray>
#include <QString>

// Windows code page 932 (Shift-JIS), byte for byte as Windows decodes it.
//
// A lead byte (81-9F, E0-FC) followed by a valid trail byte (40-7E, 80-FC) is one
// character; every other byte is one character of its own. The single bytes that the
// code page leaves unassigned keep distinct characters (80 -> U+0080, A0 -> U+F8F0,
// FD..FF -> U+F8F1..U+F8F3), so that FF, 01 and 03 stay three characters.
namespace cp932 {

QString decode(const QByteArray& bytes);

// True when every character of text has a code page 932 form.
bool canEncode(const QString& text);

// Characters without a code page 932 form become "?"; callers that must not lose text
// check canEncode() first (see encodeText()).
QByteArray encode(const QString& text);

// The code of one character in the code page as a 16-bit value (lead byte high), or
// -1 when the character has none. Double-byte characters read negative as int16.
int codeOf(QChar c);

// Text files the programs write: code page 932 when it holds every character,
// otherwise UTF-8 behind a byte-order mark, so nothing typed is ever lost.
QByteArray encodeText(const QString& text);

// Reads what encodeText() wrote: a leading UTF-8 byte-order mark means UTF-8.
QString decodeText(const QByteArray& bytes);

// Loading a text file into the text box: UTF-8 when it carries the mark or is entirely
// valid UTF-8 with at least one multi-byte sequence, otherwise code page 932.
QString decodeGuess(const QByteArray& bytes);

} // namespace cp932
