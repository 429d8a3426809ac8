#pragma once

#include <QByteArray>

typedef struct _GstElement GstElement;

// Cuts what MP3 decoding adds to each pass, so that passes on repeat join closer: a file with a
// LAME tag is trimmed by GStreamer's parser itself (the encoder's delay and padding it gives);
// one without loses the decoder's own delay, which mpg123audiodec leaves in, and LAME's own
// delay when LAME names itself in the first frames.
namespace mp3gapless {

// The decoded samples to keep of a pass, [start, end); end -1 keeps all to the end. Nothing
// to cut: start 0.
struct Keep {
    qint64 start = 0;
    qint64 end = -1;
};

// From the first frames of an MP3 file (ID3v2 tag skipped).
Keep read(const QByteArray& head);

// For an element just added to the pipeline: the MP3 decoder gets the cut, others are left
// alone.
void attach(GstElement* element, Keep keep);

} // namespace mp3gapless
