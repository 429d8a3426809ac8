#!/usr/bin/env bash
# Writes the seed inputs of the fuzz targets into corpus/NAME/ (run once; the files are kept).
set -euo pipefail
cd "$(dirname "$0")/corpus"
mkdir -p cp932 settings titles textload
# Code page 932: kana that is also UTF-8, IBM and NEC rows, lone leads, unassigned bytes.
printf '\xc3\xbd\x20\xcf\xb2\x20\xd0\xbd' > cp932/halfwidth-kana
printf '\xfa\xe0\x41\xed\x40\x87\x54\xee\xef' > cp932/two-codes
printf '\x82\x41\x82\x82\xa0\xe5' > cp932/lone-leads
printf '\x80\xa0\xfd\xfe\xff\x01\x03\x85\x40' > cp932/unassigned
printf '\xef\xbb\xbf\xe6\x97\xa5\xe2\x82\xac' > cp932/utf8-mark
# init.ini: the written form, and a short and a damaged one.
{
  printf '"*.mid;*.mp3"\r\n"*.txt"\r\n1200,900,4935,7200\r\n"c:\\windows"\r\n""\r\n""\r\n'
  printf '"c:\\windows"\r\n1,-1,2\r\n3,1,0\r\n'
  for _ in $(seq 16); do printf '#TRUE#\r\n'; done
  printf '#TRUE#,#FALSE#,#TRUE#\r\n'
} > settings/written
printf '"*.mid"\r\n"*.txt"\r\n' > settings/patterns-only
printf '"*.mid",x,#TRUE,1e5,-.5,"\x82\xa0\r\n  12abc,,#FALSE#' > settings/damaged
printf '\xef\xbb\xbf"\xe2\x82\xac"\r\n"*.txt"\r\n' > settings/utf8
# MIDI heads and ID3v1 tags.
printf 'MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x20\0\xff\x03\x07My Song   \0\xff\x01\x04Text' > titles/midi-name
printf 'MThd\xff\x01\x05\x83\x5e\x83\x43\x83\x67\x8b\xc8\0' > titles/midi-kana
{ printf 'TAG'; printf 'Blue%26s' ''; printf 'Rain%26s' ''; printf '%65s' ''; } > titles/tag
printf 'TAG\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9\x82\xab\x82\xad\x82\xaf\x82\xb1\x82\xb3\x82\xb5\x82\xb7\x82\xb9\x82\x00' > titles/tag-kanji
# Text: every line-end style, code page 932 that is valid UTF-8, UTF-8 with and without mark.
printf '\xfa\xe0\x41\r\n' > textload/ibm-row
printf '\xc3\xbd\x20\xcf\xb2\x20\xd0\xbd\r\n' > textload/kana-like-utf8
printf '\x8e\x8a\x96\xda\x81\x5b\x83\x93\x83\x5e\x81\x5b\r\n' > textload/kanji
printf 'lf\nonly\ncr\ronly\rmixed\r\n' > textload/line-ends
printf '\xef\xbb\xbf\xe2\x82\xac\r\n' > textload/utf8-mark
printf '\xe6\x97\xa5\xe6\x9c\xac' > textload/utf8
# Cue sheets as Japanese rips have them, and the files they name.
mkdir -p cuesheet
# Code page 932: 表 (95 5C) and ソ (83 5C) end in the byte of "\".
printf 'FILE "\x95\x5c.bin" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n' > cuesheet/hyou.cue
printf 'FILE "\x83\x5c\\\x83\x5c.wav" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n' > cuesheet/so-folder.cue
# UTF-16 with its mark, both byte orders.
sheet='TITLE "青い空"\r\nFILE "表.wav" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n'
{ printf '\xff\xfe'; printf "$sheet" | iconv -f UTF-8 -t UTF-16LE; } > cuesheet/utf16le.cue
{ printf '\xfe\xff'; printf "$sheet" | iconv -f UTF-8 -t UTF-16BE; } > cuesheet/utf16be.cue
# Quotes in names, every type word and none, unquoted names with spaces.
printf 'FILE "Say "Hi".wav" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE "a.flac" FLAC\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nFILE "a.wav" WAV\nFILE "a.aiff" AIFF\nFILE "x.bin"\nFILE My Disc.bin\nFILE "a.wav" WAVE "junk"\nTITLE "Say "Hi""\n' > cuesheet/names.cue
printf 'FILE "Track01.WAV" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE "..\\Audio\\02.wav" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nFILE "C:\\Rips\\03.wav" WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n' > cuesheet/paths.cue
# A WAV never finalised (data size 0), an AIFF, and a FLAC written to a pipe (0 samples).
{ printf 'RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\0\0\0\0'; head -c 4704 /dev/zero | tr '\0' '\x11'; } > cuesheet/unfinished.wav
{ printf 'FORM\0\0\x12\x8eAIFFCOMM\0\0\0\x12\0\x02\0\0\x04\x98\0\x10\x40\x0e\xac\x44\0\0\0\0\0\0'
  printf 'SSND\0\0\x12\x68\0\0\0\0\0\0\0\0'; head -c 4704 /dev/zero | tr '\0' '\x22'; } > cuesheet/cd.aiff
gst-launch-1.0 -q audiotestsrc num-buffers=3 samplesperbuffer=1024 ! \
  audio/x-raw,format=S16LE,rate=44100,channels=2 ! flacenc ! fdsink | cat > cuesheet/piped.flac
# CD-Text: a code page 932 block, a title pack and its three size packs (written by hand).
mkdir -p cdtext
python3 - <<'PY'
def pack(t, tr, seq, blk, text):
    return bytes([t, tr, seq, blk << 4]) + text.ljust(12, b'\0')[:12] + b'\0\0'
sj = '春の歌'.encode('cp932') + b'\0' + '演奏'.encode('cp932') + b'\0'
d = pack(0x80, 0, 0, 0, b'\0' + sj[:11]) + pack(0x80, 2, 1, 0, sj[11:])
info = bytes([0x80, 1, 2, 0, 2] + [0] * 14 + [3, 5] + [0] * 7 + [0x69] + [0] * 7)
for i in range(3):
    d += pack(0x8f, i, 2 + i, 0, info[i * 12:i * 12 + 12])
open('cdtext/japanese-block', 'wb').write(d)
PY
# MP3 heads: a frame of LAME without its tag, a Xing frame, both behind an ID3v2 tag.
mkdir -p mp3head
python3 - <<'PY'
frame = bytes.fromhex('FFFB9064') + b'\0' * 32 + b'LAME3.100' + b'\0' * 373
xing = bytes.fromhex('FFFB9064') + b'\0' * 32 + b'Xing' + bytes.fromhex('0000000F') + b'\1' * 120
id3 = b'ID3' + bytes.fromhex('0400000000000A') + b'x' * 10
open('mp3head/lame-frame', 'wb').write(frame)
open('mp3head/xing-frame', 'wb').write(id3 + xing)
PY
# MIDI files: a well-formed one, one with F4 before its notes, a cut track, RMID, and one
# behind an APE tag.
mkdir -p midirepair
python3 - <<'PY'
notes = bytes.fromhex('00903c64603e6460803c0000803e00')
def smf(body, length=None, fmt=0, tracks=1):
    head = b'MThd' + (6).to_bytes(4, 'big') + bytes([0, fmt, 0, tracks, 0, 96])
    return head + b'MTrk' + (len(body) if length is None else length).to_bytes(4, 'big') + body
end = bytes.fromhex('00ff2f00')
good = smf(notes + end)
open('midirepair/notes.mid', 'wb').write(good)
open('midirepair/f4.mid', 'wb').write(smf(bytes.fromhex('00f4') + notes + end))
open('midirepair/cut.mid', 'wb').write(smf(notes + end, 400)[:-3])
open('midirepair/sysex.mid', 'wb').write(smf(bytes.fromhex('00f00343121100f703f70141') + notes + end))
riff = b'RMID' + b'data' + len(good).to_bytes(4, 'little') + good
open('midirepair/rmid.rmi', 'wb').write(b'RIFF' + len(riff).to_bytes(4, 'little') + riff)
def ape(flags):
    return b'APETAGEX' + (2000).to_bytes(4, 'little') + (32).to_bytes(4, 'little') + bytes(4) + \
        flags.to_bytes(4, 'little') + bytes(8)
open('midirepair/ape.mid', 'wb').write(ape(0xa0000000) + ape(0x80000000) + smf(bytes.fromhex('00f4') + notes + end))
PY
