#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// Standard MIDI files as GStreamer's midiparse can take them. It loops for good on a status
// byte F1..FE in a track, and misreads bad lengths, so what reaches it is read here first:
// what is valid is kept, what is not is dropped or ended, and the notes around the damage
// play.
namespace midirepair {

struct Event {
    quint32 delta = 0;
    // The whole event with its status byte: a channel message, FF type length data, or
    // F0/F7 length data (lengths as they are written, in variable-length form).
    QByteArray bytes;
    bool operator==(const Event&) const = default;
};

struct Song {
    quint16 format = 1;
    quint16 division = 96;
    QList<QList<Event>> tracks; // each ends with its end-of-track (FF 2F 00)
};

struct Reading {
    Song song;
    // Something was dropped, ended or mended: the bytes are not what a player should get.
    bool damaged = false;
};

// Files are read up to this size; what lies beyond counts as cut off.
inline constexpr qsizetype kMaxBytes = 16 * 1024 * 1024;

// The bytes of an ID3v2 tag the file begins with (header, body and footer), 0 when there is
// none. GStreamer takes such a tag off before it looks at the type, so a MIDI file behind one
// reaches its MIDI parser.
qsizetype id3Length(const QByteArray& head);
// The bytes of an APEv2 tag the file begins with (its header, items and footer), 0 when there
// is none. GStreamer takes it off as it takes off an ID3v2 tag.
qsizetype apeLength(const QByteArray& head);
// The bytes of the one tag (ID3v2 or APEv2) the file begins with; tags may follow one another.
qsizetype tagLength(const QByteArray& head);
// Tags taken off, one after another, before a file is looked at; more is not a MIDI file.
inline constexpr int kMaxTags = 8;

// Reads an SMF (or an SMF inside RIFF RMID), behind tags or not, mending what it can;
// nothing when the bytes hold no MIDI header at all.
std::optional<Reading> read(const QByteArray& bytes);
// A well-formed SMF of the song: explicit status on every event, lengths exact.
QByteArray write(const Song& song);
// The bytes to hand a player: these very bytes when they are well-formed, a mended copy
// when not; empty when they are not a MIDI file.
QByteArray repair(const QByteArray& bytes);
// Strictly well-formed: one header, exact chunk lengths, every event defined, each track
// ended once at its end, nothing after the last chunk.
bool wellFormed(const QByteArray& bytes);

} // namespace midirepair
