#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// CD-Text as a drive hands it out (READ TOC format 5, its 4-byte header taken off): 18-byte
// packs of a type, a track, a sequence number, a block and character position, 12 bytes
// of text and a CRC. Read here rather than by libcdio, which decodes a block in the
// character set of the last block on the disc, drops the empty texts (shifting every track's
// title by one) and takes MS-JIS for iconv's SHIFT_JIS, without code page 932's own rows.
struct CdText {
    QString discTitle, discPerformer;
    std::vector<QString> titles, performers; // by track number, 0 unused
    QString title(int track) const;
    QString performer(int track) const;
};

// The texts of one block (0: the disc's first language). MS-JIS is code page 932, decoded as
// quorvel decodes every code page 932 text; other character sets as ISO 8859-1.
CdText parseCdText(const QByteArray& packs, int block = 0);
