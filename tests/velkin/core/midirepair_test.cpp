/*
 * Builds MIDI files byte by byte, whole and damaged, and checks what reading, mending and writing
 * make of them. Whole files without tags must come back byte for byte, bytes that hold no MIDI
 * file give an empty result, and a mended file must be well formed and stay the same when mended
 * again. notesOf turns the first track into text for comparison. The second half works on real
 * files: CheckedMidi gives back the name it was given or that of a mended copy under
 * XDG_RUNTIME_DIR, which the fixture sets beforehand.
 */
#include "checkedmidi.h"
#include "midirepair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using midirepair::Event;

QByteArray be32(quint32 v) {
    QByteArray b;
    for (int s = 24; s >= 0; s -= 8)
        b.append(char((v >> s) & 0xff));
    return b;
}

// Always 14 bytes: the name, the length 6 and three 16-bit numbers. The tests cut and damage files
// from offset 14 on to leave the header whole.
QByteArray header(int format, int tracks, int division = 96) {
    QByteArray b("MThd");
    b += be32(6);
    for (int v : {format, tracks, division}) {
        b.append(char(v >> 8));
        b.append(char(v & 0xff));
    }
    return b;
}

// A length of -1 stands for the true one. A length from 0 up is written as given while the body
// stays complete, which is how the tests make a length that lies; 0 is such a value and not a
// default.
QByteArray chunk(const QByteArray& body, qint64 length = -1) {
    return "MTrk" + be32(quint32(length < 0 ? body.size() : length)) + body;
}

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

const QByteArray kEnd = hex("00ff2f00");
// Two notes, the second by running status, and the end.
const QByteArray kNotes = hex("00903c64"
                              "60"
                              "3e64"
                              "60803c00"
                              "00803e00");

// The channel messages of the first track as (delta, bytes) text, e.g. "0:903c64 96:903e64".
std::string notesOf(const QByteArray& smf) {
    // read has a damaged flag of its own, so a result here does not show that smf was well formed;
    // the tests ask wellFormed for that.
    const auto r = midirepair::read(smf);
    if (!r || r->song.tracks.isEmpty())
        return "none";
    std::string out;
    for (const Event& e : r->song.tracks.first()) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(e.delta) + ':' + e.bytes.toHex().toStdString();
    }
    return out;
}

// Running status is written out: 60 3e 64 in the file has no status byte and reads as 96:903e64,
// its delta 0x60 being 96 and the 90 taken over from the note before.
const std::string kNotesRead = "0:903c64 96:903e64 96:803c00 0:803e00 0:ff2f00";

TEST(MidiRepair, AWellFormedFileIsHandedOnAsItIs) {
    const QByteArray smf = header(0, 1) + chunk(kNotes + kEnd);
    EXPECT_TRUE(midirepair::wellFormed(smf));
    EXPECT_EQ(midirepair::repair(smf), smf);
    EXPECT_EQ(notesOf(smf), kNotesRead);
}

TEST(MidiRepair, BytesWithoutAMidiHeaderAreNotAMidiFile) {
    for (const QByteArray& b : {QByteArray(), QByteArray("MThd"), QByteArray("RIFF....WAVEfmt "),
                                QByteArray(300, '\xf4')}) {
        EXPECT_FALSE(midirepair::read(b).has_value());
        EXPECT_TRUE(midirepair::repair(b).isEmpty());
    }
}

// Every status byte a file cannot hold, placed before the notes as the event of its own and
// as one between them: dropped with its data, the notes kept.
TEST(MidiRepair, EachSystemOrUndefinedStatusIsDroppedWithItsData) {
    for (int status = 0xf1; status <= 0xfe; ++status) {
        if (status == 0xf7)
            continue; // an escape: valid in a file
        SCOPED_TRACE(status);
        // 0xf2 carries two data bytes, 0xf1 and 0xf3 one, the rest none. The filler 0x05 is below
        // 0x80 and so cannot be taken for a status.
        const int data = status == 0xf2 ? 2 : (status == 0xf1 || status == 0xf3) ? 1 : 0;
        QByteArray bad(1, char(status));
        bad += QByteArray(data, '\x05');
        const QByteArray before = header(0, 1) + chunk(QByteArray(1, '\0') + bad + kNotes + kEnd);
        ASSERT_FALSE(midirepair::wellFormed(before));
        const QByteArray mended = midirepair::repair(before);
        EXPECT_TRUE(midirepair::wellFormed(mended));
        EXPECT_EQ(notesOf(mended), kNotesRead);

        // Between the notes, after a running status: the next note keeps it.
        const QByteArray between =
            header(0, 1) + chunk(hex("00903c64") + QByteArray(1, '\0') + bad +
                                 hex("60"
                                     "3e64"
                                     "60803c00"
                                     "00803e00") +
                                 kEnd);
        // The dropped event takes its delta of 0 with it, and the 90 from before it still applies,
        // so the second note reads 96:903e64 as if nothing had stood between.
        EXPECT_EQ(notesOf(midirepair::repair(between)), kNotesRead);
    }
}

// The 249-byte file that held GStreamer's parser at 100 %: 00 F4 before its notes.
TEST(MidiRepair, TheF4FileKeepsItsNotes) {
    QByteArray body = hex("00ff030454756e65") + hex("00f4") + hex("00ff010178");
    // Fills the body to 249 - 14 - 8 - 4 = 223 bytes, leaving room for the file header, the track
    // header and the end. The opening events take 15 bytes and each pass adds 8, so 26 notes land
    // exactly on 223.
    while (body.size() < 249 - 14 - 8 - 4)
        body += hex("00903c40"
                    "30803c00");
    const QByteArray smf = header(0, 1) + chunk(body + kEnd);
    ASSERT_EQ(smf.size(), 249);
    const QByteArray mended = midirepair::repair(smf);
    ASSERT_TRUE(midirepair::wellFormed(mended));
    const auto r = midirepair::read(mended);
    int notes = 0;
    for (const Event& e : r->song.tracks.first())
        notes += quint8(e.bytes[0]) == 0x90;
    EXPECT_GT(notes, 10);
    EXPECT_FALSE(mended.contains('\xf4'));
}

struct Damage {
    const char* name;
    QByteArray file;
    std::string notes; // the first track as read from the mended file
    // Tracks found after mending, which can differ from the count in the header: a header that
    // says 3 with one chunk behind it gives 1.
    int tracks;
};

TEST(MidiRepair, DamagedFilesAreMendedAroundTheirNotes) {
    // A track with one program change, put behind a damaged one; it must still be found as a track
    // of its own.
    const QByteArray second = chunk(hex("00c005") + kEnd);
    // In the first case 14 + 8 + 10 keeps ten bytes of the track: two whole notes in seven bytes,
    // then 60 80 3c, which lacks its last byte and is dropped. The missing end is added with a
    // delta of 0. Where a note is cut short by the next status, the repeated note has no delta in
    // the file and reads as 0. With no tracks at all, one is made that holds its end alone.
    const Damage cases[] = {
        {"cut off inside a note", (header(0, 1) + chunk(kNotes)).left(14 + 8 + 10),
         "0:903c64 96:903e64 0:ff2f00", 1},
        {"cut off without its end", header(0, 1) + chunk(kNotes), kNotesRead, 1},
        {"a length past the file's end", header(0, 1) + chunk(kNotes + kEnd, 5000), kNotesRead, 1},
        {"a length past the file's end, a track after it",
         header(1, 2) + chunk(kNotes + kEnd, 5000) + second, kNotesRead, 2},
        {"a length too long, swallowing the next track's header",
         header(1, 2) + chunk(kNotes + kEnd, kNotes.size() + kEnd.size() + 6) + second, kNotesRead,
         2},
        {"a length too short", header(1, 2) + chunk(kNotes + kEnd, 6) + second, kNotesRead, 2},
        {"a length of zero", header(0, 1) + chunk(kNotes + kEnd, 0), kNotesRead, 1},
        {"no track header", header(0, 1) + kNotes + kEnd, kNotesRead, 1},
        {"junk before the track", header(0, 1) + "\x01\x02junk" + chunk(kNotes + kEnd), kNotesRead,
         1},
        {"running status with no status before it",
         header(0, 1) + chunk(hex("003c64") + kNotes + kEnd), kNotesRead, 1},
        {"a delta in five bytes", header(0, 1) + chunk(hex("ffffffff7f903c64") + kNotes + kEnd),
         "0:903c64 " + kNotesRead, 1},
        {"a meta length in five bytes, cut off",
         header(0, 1) + chunk(kNotes + hex("00ff01ffffffff7f41")), kNotesRead, 1},
        {"a sysex longer than the track", header(0, 1) + chunk(kNotes + hex("00f07f0102") + kEnd),
         kNotesRead, 1},
        {"a tempo of zero", header(0, 1) + chunk(hex("00ff5103000000") + kNotes + kEnd), kNotesRead,
         1},
        {"a tempo of two bytes", header(0, 1) + chunk(hex("00ff51020102") + kNotes + kEnd),
         kNotesRead, 1},
        {"an end of track with data", header(0, 1) + chunk(kNotes + hex("00ff2f0101")), kNotesRead,
         1},
        {"a note cut short by the next status",
         header(0, 1) + chunk(hex("00903c"
                                  "903c64") +
                              kNotes.mid(4) + kEnd),
         kNotesRead, 1},
        {"a division of zero", header(0, 1, 0) + chunk(kNotes + kEnd), kNotesRead, 1},
        {"more tracks counted than there are", header(1, 3) + chunk(kNotes + kEnd), kNotesRead, 1},
        {"format 0 with two tracks", header(0, 2) + chunk(kNotes + kEnd) + second, kNotesRead, 2},
        {"no tracks at all", header(0, 1), "0:ff2f00", 1},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes sure the damage is real; a well-formed file would come back unchanged and prove
        // nothing.
        ASSERT_FALSE(midirepair::wellFormed(c.file));
        const QByteArray mended = midirepair::repair(c.file);
        ASSERT_TRUE(midirepair::wellFormed(mended)) << mended.toHex().toStdString();
        EXPECT_EQ(notesOf(mended), c.notes);
        EXPECT_EQ(midirepair::read(mended)->song.tracks.size(), c.tracks);
        EXPECT_EQ(midirepair::repair(mended), mended);
    }
}

// The RIFF size counts what follows it: RMID, data and the inner size, 12 bytes, plus the MIDI
// file. RIFF sizes are little-endian, unlike those inside the MIDI file.
QByteArray rmid(const QByteArray& smf) {
    QByteArray size(4, '\0');
    qToLittleEndian(quint32(smf.size()), size.data());
    QByteArray total(4, '\0');
    qToLittleEndian(quint32(smf.size() + 12), total.data());
    return "RIFF" + total + "RMID" + "data" + size + smf;
}

TEST(MidiRepair, AnRmidFileIsUnwrapped) {
    EXPECT_EQ(notesOf(midirepair::repair(rmid(header(0, 1) + chunk(kNotes + kEnd)))), kNotesRead);
}

// An APEv2 header or footer: version, the size of items and footer, no items, flags.
QByteArray apeHalf(const char* version, quint32 size, const char* flags) {
    // The size counts items and footer but not the header, so 32 means a tag of 64 bytes when both
    // halves are there. The item count is zero even where apeItem holds an item, so the length has
    // to come from the size.
    return "APETAGEX" + hex(version) + QByteArray(1, char(size)) + char(size >> 8) +
           char(size >> 16) + char(size >> 24) + QByteArray(4, '\0') + hex(flags) +
           QByteArray(8, '\0');
}

// A MIDI file behind ID3v2 or APEv2 tags, which GStreamer takes off before its MIDI parser
// reads the rest: what is behind is checked and mended as a file of its own, the tags left
// out; tags at the end are left out of a mended copy too.
TEST(MidiRepair, AFileBehindTagsIsReadAndMendedWithoutThem) {
    // Ten bytes of header and a size of ten make 20.
    const QByteArray tag = QByteArray("ID3\x03\0\0\0\0\0\x0a", 10) + QByteArray(10, '\0');
    // The size of 4 covers the frame bytes alone; header and footer add ten each, 24 in all.
    const QByteArray footed = QByteArray("ID3\x04\0\x10\0\0\0\x04", 10) + "TIT2" +
                              QByteArray("3DI\x04\0\x10\0\0\0\x04", 10);
    const QByteArray ape = apeHalf("d0070000", 32, "000000a0") + apeHalf("d0070000", 32, "00000080");
    const QByteArray item = QByteArray::fromHex("0500000000000000") + "Title" + '\0' + "tune!";
    // The item is 8 + 6 + 5 = 19 bytes, so the size says 51 and the whole tag takes 83.
    const QByteArray apeItem = apeHalf("d0070000", 32 + quint32(item.size()), "010000a0") +
                               item + apeHalf("d0070000", 32 + quint32(item.size()), "01000080");
    const QByteArray id3v1 = "TAG" + QByteArray(125, ' ');
    const QByteArray good = header(0, 1) + chunk(kNotes + kEnd);
    const QByteArray f4 = header(0, 1) + chunk(hex("00f4") + kNotes + kEnd);
    const struct {
        const char* name;
        QByteArray file;
        // What tagLength gives for the first tag: of two in a row just the first is counted, 20 or
        // 64, and repair has to go on to the second. The length comes from the tag's header and
        // can exceed the file: the APE tag cut off at 40 bytes still gives 64.
        qsizetype tag;
        std::string notes; // read from the bytes handed on
    } cases[] = {
        {"a well-formed file behind a tag", tag + good, 20, kNotesRead},
        {"an undefined status behind a tag", tag + f4, 20, kNotesRead},
        {"behind a tag with a footer", footed + f4, 24, kNotesRead},
        {"RMID behind a tag", tag + rmid(good), 20, kNotesRead},
        {"an MP3's tag", tag + QByteArray::fromHex("fffb9064") + QByteArray(400, '\0'), 20, "none"},
        {"a tag cut off", tag.left(8), 0, "none"},
        {"a size with its high bit set", QByteArray("ID3\x03\0\0\0\0\x80\x0a", 10) + good, 0,
         "none"},
        {"no tag", good, 0, kNotesRead},
        {"an undefined status behind an APE tag", ape + f4, 64, kNotesRead},
        {"behind an APE tag with an item", apeItem + f4, 64 + item.size(), kNotesRead},
        {"behind an ID3v2 and an APE tag", tag + ape + f4, 20, kNotesRead},
        {"behind an APE and an ID3v2 tag", ape + tag + f4, 64, kNotesRead},
        {"an APE footer first (no header)", ape.mid(32) + good, 0, "none"},
        {"an APE tag of an unknown version", apeHalf("01000000", 32, "000000a0") + good, 0,
         "none"},
        {"an APE tag cut off", ape.left(40), 64, "none"},
        {"an APE tag at the end", f4 + ape, 0, kNotesRead},
        {"an ID3v1 tag at the end", f4 + id3v1, 0, kNotesRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(midirepair::tagLength(c.file), c.tag);
        const QByteArray handed = midirepair::repair(c.file);
        EXPECT_EQ(notesOf(handed), c.notes);
        // A MIDI file is handed on without its tags; where none is found behind them, the result
        // is empty.
        if (c.notes != "none") {
            EXPECT_TRUE(midirepair::wellFormed(handed));
            EXPECT_FALSE(handed.contains('\xf4'));
            EXPECT_FALSE(handed.contains("APETAGEX") || handed.contains("ID3") ||
                         handed.contains("TAG"));
        } else {
            EXPECT_TRUE(handed.isEmpty());
        }
    }
}

// Random well-formed files: read and written again they hold the same events, handed on they
// are the same bytes; random damage to them always mends to a file that stays as it is.
TEST(MidiRepair, RandomFilesRoundTripAndMendingIsIdempotent) {
    QRandomGenerator rng(30);
    // Seven bits to a byte, the high bit set on those before the last: 200 is 1 * 128 + 72 and
    // becomes 81 48, while 0 is a single 00.
    const auto vlq = [](quint32 v) {
        QByteArray out;
        out.prepend(char(v & 0x7f));
        while ((v >>= 7) != 0)
            out.prepend(char(0x80 | (v & 0x7f)));
        return out;
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int tracks = 1 + rng.bounded(3);
        QByteArray smf = header(tracks == 1 ? 0 : 1, tracks, 1 + rng.bounded(960));
        QList<QList<Event>> expected;
        for (int t = 0; t < tracks; ++t) {
            QByteArray body;
            QList<Event> events;
            quint8 running = 0;
            for (int n = rng.bounded(40); n > 0; --n) {
                // About one delta in four is drawn from up to 0x0ffffffe, which still fits the
                // four bytes a delta may take; the others stay below 200, in one or two bytes.
                const quint32 delta =
                    rng.bounded(4) == 0 ? rng.bounded(0x0fffffff) : rng.bounded(200);
                Event e{delta, {}};
                QByteArray written;
                switch (rng.bounded(4)) {
                case 0:
                case 1: {
                    const quint8 status = quint8(0x80 + rng.bounded(0x70));
                    e.bytes.append(char(status));
                    for (int i = (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 1 : 2; i > 0;
                         --i)
                        e.bytes.append(char(rng.bounded(0x80)));
                    // The expected event keeps its status byte while the file leaves it out when
                    // it repeats, so the reader has to put it back.
                    written = status == running ? e.bytes.mid(1) : e.bytes;
                    running = status;
                    break;
                }
                case 2: {
                    QByteArray data(rng.bounded(300), '\0');
                    for (char& ch : data)
                        ch = char(rng.bounded(256));
                    quint8 type = quint8(rng.bounded(0x7f));
                    // End of track and tempo are swapped for a text event, because random data
                    // under either could make the file malformed, and the checks below need it
                    // well formed.
                    if (type == 0x2f || type == 0x51)
                        type = 0x01;
                    e.bytes = QByteArray(1, '\xff') + char(type) + vlq(quint32(data.size())) + data;
                    written = e.bytes;
                    running = 0;
                    break;
                }
                default: {
                    QByteArray data(rng.bounded(20), '\x11');
                    data.append('\xf7');
                    e.bytes = QByteArray(1, '\xf0') + vlq(quint32(data.size())) + data;
                    written = e.bytes;
                    running = 0;
                }
                }
                events.append(e);
                body += vlq(delta) + written;
            }
            events.append(Event{0, hex("ff2f00")});
            smf += chunk(body + kEnd);
            expected.append(events);
        }
        ASSERT_TRUE(midirepair::wellFormed(smf));
        EXPECT_EQ(midirepair::repair(smf), smf);
        const auto r = midirepair::read(smf);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->damaged);
        EXPECT_EQ(r->song.tracks, expected);
        const QByteArray written = midirepair::write(r->song);
        EXPECT_TRUE(midirepair::wellFormed(written));
        // Compared by events and not by bytes, since write may use running status differently from
        // the file that was read.
        EXPECT_EQ(midirepair::read(written)->song.tracks, expected);

        // Damage: bytes changed, cut or put in at random places after the header.
        QByteArray damaged = smf;
        for (int n = 1 + rng.bounded(4); n > 0; --n) {
            // From 14 on, so the header stays whole and mending must give something back.
            const int at = 14 + rng.bounded(int(damaged.size() - 14));
            switch (rng.bounded(3)) {
            case 0:
                damaged[at] = char(rng.bounded(256));
                break;
            case 1:
                damaged.insert(at, char(0xf1 + rng.bounded(14)));
                break;
            default:
                damaged.truncate(at);
            }
            // With nothing left behind the header there is no position to draw for the next
            // change.
            if (damaged.size() <= 14)
                break;
        }
        const QByteArray mended = midirepair::repair(damaged);
        ASSERT_FALSE(mended.isEmpty());
        EXPECT_TRUE(midirepair::wellFormed(mended)) << damaged.toHex().toStdString();
        EXPECT_EQ(midirepair::repair(mended), mended);
    }
}

} // namespace

namespace {

// media holds the files to open and runtime the copies, so an empty runtime directory proves that
// no copy was made.
struct CheckedCopies : ::testing::Test {
    QTemporaryDir media, runtime;
    // The path stays in bytes, as names here need not be UTF-8. The stream is a temporary and
    // closes at the end of its statement, so the file is complete on return.
    QByteArray put(const QByteArray& name, const QByteArray& bytes) {
        const QByteArray path = QFile::encodeName(media.path()) + '/' + name;
        std::ofstream(path.toStdString(), std::ios::binary).write(bytes.constData(), bytes.size());
        return path;
    }
    static QByteArray contents(const QByteArray& path) {
        std::ifstream in(path.toStdString(), std::ios::binary);
        return QByteArray::fromStdString(
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    void SetUp() override { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path())); }
};

TEST_F(CheckedCopies, AWellFormedFileOrAnotherKindIsOpenedAsItIs) {
    CheckedMidi checked;
    const QByteArray good = put("good.mid", header(0, 1) + chunk(kNotes + kEnd));
    const QByteArray wav = put("tone.wav", QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));
    const QByteArray missing = QFile::encodeName(media.path()) + "/missing.mid";
    const QByteArray tagged = put("tagged.mp3", QByteArray("ID3\x03\0\0\0\0\0\x0a", 10) +
                                                    QByteArray(10, '\0') + hex("fffb9064"));
    // Each name comes back as given, even for a file that does not exist, and the runtime
    // directory must stay empty, without so much as a folder.
    for (const QByteArray& file : {good, wav, missing, tagged})
        EXPECT_EQ(checked.nameFor(file), file);
    EXPECT_TRUE(QDir(runtime.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// A damaged file, named in bytes that are not UTF-8, is read through a mended copy in a private
// folder of the runtime directory; a later copy replaces it, and the folder goes with the object.
TEST_F(CheckedCopies, ADamagedFileIsReadThroughAMendedCopyThatGoesWithIt) {
    const QByteArray f4 = header(0, 1) + chunk(hex("00f4") + kNotes + kEnd);
    const QByteArray first = put("\x83\x5c\xff.mid", f4);
    const QByteArray second = put("cut.mid", QByteArray("ID3\x03\0\0\0\0\0\x02", 10) + "xx" +
                                                 header(0, 1) + chunk(kNotes));
    const QByteArray apeTagged =
        put("ape.mid", apeHalf("d0070000", 32, "000000a0") + apeHalf("d0070000", 32, "00000080") + f4);
    // Declared outside the block so that it can be looked up after checked is gone.
    QString folder;
    {
        CheckedMidi checked;
        const QByteArray apeCopy = checked.nameFor(apeTagged);
        ASSERT_NE(apeCopy, apeTagged);
        EXPECT_EQ(notesOf(contents(apeCopy)), kNotesRead);
        const QByteArray copy = checked.nameFor(first);
        ASSERT_NE(copy, first);
        EXPECT_TRUE(copy.startsWith(QFile::encodeName(runtime.path()) + '/'));
        EXPECT_EQ(contents(copy), midirepair::repair(f4));
        EXPECT_EQ(notesOf(contents(copy)), kNotesRead);
        folder = QFileInfo(QFile::decodeName(copy)).absolutePath();
        EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther), 0);
        const QByteArray next = checked.nameFor(second);
        EXPECT_NE(next, copy);
        EXPECT_TRUE(midirepair::wellFormed(contents(next)));
        // Asking for the second file has removed the first copy, so the name of a copy holds until
        // the next one is made.
        EXPECT_FALSE(QFile::exists(QFile::decodeName(copy)));
    }
    EXPECT_FALSE(QDir(folder).exists());
}

} // namespace
