#include "midirepair.h"

namespace midirepair {

namespace {

quint32 be32(const QByteArray& b, qsizetype at) {
    return quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 |
           quint32(quint8(b[at + 2])) << 8 | quint32(quint8(b[at + 3]));
}

quint16 be16(const QByteArray& b, qsizetype at) {
    return quint16(quint8(b[at]) << 8 | quint8(b[at + 1]));
}

void putVlq(QByteArray& out, quint32 v) {
    char tmp[5];
    int n = 0;
    tmp[n++] = char(v & 0x7f);
    while ((v >>= 7) != 0 && n < 4)
        tmp[n++] = char(0x80 | (v & 0x7f));
    while (n > 0)
        out.append(tmp[--n]);
}

// Data bytes after a channel status.
int channelData(quint8 status) {
    const quint8 kind = status & 0xf0;
    return kind == 0xc0 || kind == 0xd0 ? 1 : 2;
}

// Data bytes the MIDI wire protocol gives a system status; none for the undefined ones.
int systemData(quint8 status) {
    switch (status) {
    case 0xf1:
    case 0xf3:
        return 1;
    case 0xf2:
        return 2;
    default:
        return 0;
    }
}

// A byte cursor over one track's bytes that never reads past its end.
struct Cursor {
    const QByteArray& b;
    qsizetype at;
    qsizetype end;
    bool more() const { return at < end; }
    quint8 peek() const { return quint8(b[at]); }
    quint8 take() { return quint8(b[at++]); }
    // A variable-length number. Longer than four bytes is damage: the rest of it is skipped
    // and the number counts as `capped`. Cut off: nothing.
    std::optional<quint32> vlq(bool& damaged, quint32 capped) {
        quint32 v = 0;
        for (int n = 0; n < 4; ++n) {
            if (!more())
                return std::nullopt;
            const quint8 c = take();
            v = v << 7 | (c & 0x7f);
            if (!(c & 0x80))
                return v;
        }
        damaged = true;
        while (more() && (take() & 0x80)) {
        }
        return capped;
    }
};

const QByteArray kEndOfTrack("\xff\x2f\x00", 3);

bool isEnd(const Event& e) {
    return e.bytes.size() >= 2 && quint8(e.bytes[0]) == 0xff && e.bytes[1] == 0x2f;
}

// Reads events from `c` up to an end-of-track or the end of its bytes; true when an
// end-of-track was found (c.at then just past it).
bool readEvents(Cursor& c, QList<Event>& events, bool& damaged) {
    quint8 running = 0;
    quint32 carried = 0;     // the time of dropped events, kept for the next one
    bool statusNext = false; // a message was cut short by this status byte
    while (c.more()) {
        const std::optional<quint32> delta = statusNext ? 0 : c.vlq(damaged, 0);
        statusNext = false;
        if (!delta)
            break;
        quint32 time = carried + *delta;
        if (time > 0x0fffffff)
            time = 0x0fffffff;
        carried = time;
        if (!c.more())
            break;
        quint8 status = c.peek();
        if (status < 0x80) {
            if (!running) {
                // Data with no status before it: dropped up to the next status byte.
                damaged = true;
                while (c.more() && c.peek() < 0x80)
                    c.take();
                if (!c.more())
                    break;
                status = c.take();
            } else {
                status = running;
            }
        } else {
            c.take();
        }
        Event e;
        e.delta = time;
        if (status < 0xf0) {
            running = status;
            e.bytes.append(char(status));
            const int n = channelData(status);
            bool whole = true;
            for (int i = 0; i < n; ++i) {
                if (!c.more() || c.peek() >= 0x80) {
                    whole = false;
                    break;
                }
                e.bytes.append(char(c.take()));
            }
            if (!whole) {
                damaged = true; // a message cut short by the next status: dropped
                statusNext = true;
                continue;
            }
        } else if (status == 0xf0 || status == 0xf7 || status == 0xff) {
            e.bytes.append(char(status));
            if (status == 0xff) {
                if (!c.more() || c.peek() >= 0x80) {
                    damaged = true;
                    continue;
                }
                e.bytes.append(char(c.take()));
            }
            const std::optional<quint32> length = c.vlq(damaged, 0xffffffffu);
            if (!length || qsizetype(*length) > c.end - c.at) {
                damaged = true; // cut off inside the event
                c.at = c.end;
                break;
            }
            putVlq(e.bytes, *length);
            const QByteArray data = c.b.mid(c.at, *length);
            c.at += *length;
            if (status == 0xff) {
                const quint8 type = quint8(e.bytes[1]);
                if (type == 0x2f) {
                    if (*length != 0)
                        damaged = true;
                    Event end;
                    end.delta = time;
                    end.bytes = kEndOfTrack;
                    events.append(end);
                    return true;
                }
                // A tempo must be three bytes and not zero: a zero would stop time.
                if (type == 0x51 &&
                    (*length != 3 || (data[0] == 0 && data[1] == 0 && data[2] == 0))) {
                    damaged = true;
                    continue;
                }
            }
            e.bytes.append(data);
        } else {
            // A system or undefined status has no place in a file: it goes with the data
            // bytes the wire protocol gives it. Running status stays as it was.
            damaged = true;
            for (int i = systemData(status); i > 0 && c.more() && c.peek() < 0x80; --i)
                c.take();
            continue;
        }
        carried = 0;
        events.append(e);
    }
    return false;
}

bool isChunkId(const QByteArray& b, qsizetype at) {
    if (at + 4 > b.size())
        return false;
    for (int i = 0; i < 4; ++i) {
        const char ch = b[at + i];
        if (ch < 0x20 || ch > 0x7e)
            return false;
    }
    return true;
}

bool isTrack(const QByteArray& b, qsizetype at) {
    return at + 4 <= b.size() && b.mid(at, 4) == "MTrk";
}

// The SMF inside a RIFF RMID file and behind ID3v2 and APEv2 tags, or the bytes as they are.
// The tags are left out of a mended copy: a plain SMF is what the parser is given.
QByteArray unwrapped(const QByteArray& input) {
    qsizetype skipped = 0;
    for (int i = 0; i < kMaxTags; ++i) {
        const qsizetype tag = tagLength(input.mid(skipped, 32));
        if (tag <= 0 || tag > input.size() - skipped)
            break;
        skipped += tag;
    }
    const QByteArray bytes = input.mid(skipped);
    if (bytes.size() < 20 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "RMID")
        return bytes;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const quint32 length =
            quint32(quint8(bytes[at + 4])) | quint32(quint8(bytes[at + 5])) << 8 |
            quint32(quint8(bytes[at + 6])) << 16 | quint32(quint8(bytes[at + 7])) << 24;
        if (bytes.mid(at, 4) == "data")
            return bytes.mid(at + 8, qsizetype(qMin<quint32>(length, quint32(kMaxBytes))));
        at += 8 + qsizetype(length) + (length & 1);
    }
    return bytes;
}

} // namespace

qsizetype id3Length(const QByteArray& head) {
    // "ID3", version (2 to 4), revision, flags, then the size in four 7-bit bytes.
    if (head.size() < 10 || !head.startsWith("ID3") || quint8(head[3]) < 2 || quint8(head[3]) > 4 ||
        quint8(head[4]) == 0xff)
        return 0;
    quint32 size = 0;
    for (int i = 6; i < 10; ++i) {
        if (quint8(head[i]) >= 0x80)
            return 0;
        size = size << 7 | quint8(head[i]);
    }
    const bool footer = quint8(head[3]) == 4 && (quint8(head[5]) & 0x10);
    return 10 + qsizetype(size) + (footer ? 10 : 0);
}

qsizetype apeLength(const QByteArray& head) {
    // "APETAGEX", version, the size of the items and footer, the count, flags (bit 29: this
    // is the header), eight reserved bytes; all little-endian.
    if (head.size() < 32 || !head.startsWith("APETAGEX"))
        return 0;
    const auto le32 = [&head](int at) {
        return quint32(quint8(head[at])) | quint32(quint8(head[at + 1])) << 8 |
               quint32(quint8(head[at + 2])) << 16 | quint32(quint8(head[at + 3])) << 24;
    };
    const quint32 version = le32(8), size = le32(12), flags = le32(20);
    if ((version != 1000 && version != 2000) || !(flags & (1u << 29)) || size < 32 ||
        size > quint32(kMaxBytes))
        return 0;
    return 32 + qsizetype(size);
}

qsizetype tagLength(const QByteArray& head) {
    if (const qsizetype id3 = id3Length(head))
        return id3;
    return apeLength(head);
}

std::optional<Reading> read(const QByteArray& input) {
    const QByteArray b = unwrapped(input.left(kMaxBytes));
    if (b.size() < 8 || !b.startsWith("MThd"))
        return std::nullopt;
    Reading r;
    const quint32 headerLength = be32(b, 4);
    qsizetype at = 8;
    quint16 format = 1, count = 0, division = 0;
    if (headerLength >= 6 && b.size() >= 14) {
        format = be16(b, 8);
        count = be16(b, 10);
        division = be16(b, 12);
        if (headerLength != 6)
            r.damaged = true;
        at = headerLength <= quint32(b.size() - 8) ? 8 + qsizetype(headerLength) : 14;
    } else {
        r.damaged = true;
        at = 8 + qsizetype(qMin<quint32>(headerLength, quint32(b.size() - 8)));
    }
    // No division would make every tick last forever.
    r.song.division = division == 0 ? 96 : division;
    r.damaged |= division == 0;
    while (at < b.size()) {
        if (at + 8 > b.size() || !isChunkId(b, at)) {
            // Not a chunk: the next track, if any, or data where a track header is missing.
            const qsizetype next = b.indexOf("MTrk", at + 1);
            r.damaged = true;
            if (next < 0) {
                if (r.song.tracks.isEmpty() && at + 8 <= b.size()) {
                    Cursor c{b, at, b.size()};
                    QList<Event> events;
                    readEvents(c, events, r.damaged);
                    if (events.isEmpty() || !isEnd(events.last()))
                        events.append(Event{0, kEndOfTrack});
                    r.song.tracks.append(events);
                }
                break;
            }
            at = next;
            continue;
        }
        const quint32 length = be32(b, at + 4);
        const qsizetype body = at + 8;
        const qsizetype declared =
            length <= quint32(b.size() - body) ? body + qsizetype(length) : b.size();
        if (!isTrack(b, at)) {
            if (length > quint32(b.size() - body))
                r.damaged = true;
            at = declared; // a chunk of another kind: skipped
            continue;
        }
        if (r.song.tracks.size() == 0xffff) {
            r.damaged = true; // as many as a header can count
            break;
        }
        const bool overlong = length > quint32(b.size() - body);
        r.damaged |= overlong;
        QList<Event> events;
        bool trackDamage = false;
        qsizetype next;
        if (!overlong && (declared == b.size() || isTrack(b, declared))) {
            // The declared end is where the file or the next track starts: the length is right.
            Cursor c{b, body, declared};
            if (!readEvents(c, events, trackDamage)) {
                trackDamage = true; // cut off: ended here
                events.append(Event{0, kEndOfTrack});
            } else if (c.at < declared) {
                trackDamage = true; // bytes after the end-of-track: dropped
            }
            next = declared;
        } else {
            // The length is wrong: the track ends at its end-of-track, else where the next track
            // (or the file) starts, so that a length too short loses nothing. Bounded by the next
            // track, each byte is read once.
            trackDamage = true;
            const qsizetype nextTrack = b.indexOf("MTrk", body);
            Cursor c{b, body, nextTrack < 0 ? b.size() : nextTrack};
            if (!readEvents(c, events, trackDamage))
                events.append(Event{0, kEndOfTrack});
            next = c.at;
        }
        r.damaged |= trackDamage;
        r.song.tracks.append(events);
        at = next;
    }
    if (r.song.tracks.isEmpty()) {
        r.damaged = true;
        r.song.tracks.append(QList<Event>{Event{0, kEndOfTrack}});
    }
    if (count != r.song.tracks.size())
        r.damaged = true;
    r.song.format = format;
    if (format > 2 || (format == 0 && r.song.tracks.size() > 1)) {
        r.damaged = true;
        r.song.format = 1;
    }
    if (input.size() > kMaxBytes || b.size() != input.size())
        r.damaged = true; // cut off, or inside RIFF: written as a plain SMF
    return r;
}

QByteArray write(const Song& song) {
    QByteArray out("MThd\0\0\0\6", 8);
    const auto put16 = [&out](quint16 v) {
        out.append(char(v >> 8));
        out.append(char(v & 0xff));
    };
    put16(song.format);
    put16(quint16(song.tracks.size()));
    put16(song.division);
    for (const QList<Event>& track : song.tracks) {
        QByteArray body;
        for (const Event& e : track) {
            putVlq(body, e.delta & 0x0fffffff);
            body.append(e.bytes);
        }
        out.append("MTrk");
        const quint32 n = quint32(body.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((n >> shift) & 0xff));
        out.append(body);
    }
    return out;
}

QByteArray repair(const QByteArray& bytes) {
    const std::optional<Reading> r = read(bytes);
    if (!r)
        return {};
    if (!r->damaged && wellFormed(bytes))
        return bytes;
    return write(r->song);
}

bool wellFormed(const QByteArray& b) {
    if (b.size() < 14 || !b.startsWith("MThd") || be32(b, 4) != 6)
        return false;
    const quint16 format = be16(b, 8), count = be16(b, 10);
    if (format > 2 || be16(b, 12) == 0 || (format == 0 && count != 1))
        return false;
    qsizetype at = 14;
    int tracks = 0;
    bool bad = false;
    while (at < b.size()) {
        if (at + 8 > b.size() || !isChunkId(b, at))
            return false;
        const quint32 length = be32(b, at + 4);
        if (length > quint32(b.size() - at - 8))
            return false;
        const qsizetype end = at + 8 + qsizetype(length);
        if (isTrack(b, at)) {
            ++tracks;
            Cursor c{b, at + 8, end};
            quint8 running = 0;
            bool ended = false;
            while (c.more() && !ended) {
                const std::optional<quint32> delta = c.vlq(bad, 0);
                if (!delta || bad || !c.more())
                    return false;
                quint8 s = c.peek();
                if (s < 0x80) {
                    if (!running)
                        return false;
                    s = running;
                } else {
                    c.take();
                }
                if (s < 0xf0) {
                    running = s;
                    for (int i = channelData(s); i > 0; --i)
                        if (!c.more() || c.take() >= 0x80)
                            return false;
                } else if (s == 0xf0 || s == 0xf7 || s == 0xff) {
                    running = 0; // strictly, these end a running status
                    quint8 type = 0;
                    if (s == 0xff) {
                        if (!c.more() || (type = c.take()) >= 0x80)
                            return false;
                    }
                    const std::optional<quint32> n = c.vlq(bad, 0);
                    if (!n || bad || qsizetype(*n) > c.end - c.at)
                        return false;
                    if (s == 0xff && type == 0x2f) {
                        if (*n != 0)
                            return false;
                        ended = true;
                    }
                    if (s == 0xff && type == 0x51 &&
                        (*n != 3 || (b[c.at] == 0 && b[c.at + 1] == 0 && b[c.at + 2] == 0)))
                        return false;
                    c.at += *n;
                } else {
                    return false;
                }
            }
            if (!ended || c.at != end)
                return false;
        }
        at = end;
    }
    return tracks > 0 && tracks == count;
}

} // namespace midirepair
