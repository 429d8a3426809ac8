#pragma once

#include <QByteArray>
#include <QString>

// Media files made for the tests: nothing is copied from elsewhere.
namespace media {

// A Standard MIDI File of one track playing a few notes for about the given time.
QByteArray midiFile(double seconds, const QByteArray& trackName = "Test Tune");
// 16-bit mono PCM WAV of a sine tone.
QByteArray wavFile(double seconds, int rate = 22050);
// Encodes a generated tone through a GStreamer pipeline (gst-launch-1.0); false when
// the encoder is missing. kind: "mp3", "wma", "mpg", "m1v", "wmv", "wmv-offset" (its pictures
// 1000 hours in, as asfmux writes a video encoder's output) or "avi".
bool encode(const QString& kind, const QString& target, double seconds);
// The 128-byte ID3v1 tag an MP3 file ends with: fields in code page 932, NUL-padded.
QByteArray id3v1Tag(const QString& title, const QString& artist);

} // namespace media
