#pragma once

#include <QByteArray>

typedef struct _GstElement GstElement;

// The pieces velkin's pipeline is made of, and what it reads of a file before opening it.
namespace pipelineparts {

// mpg123 before libav for MP3: loading libav costs about 90 ms before the first sound.
void preferMpg123();
// An appsink giving pictures as QImage's RGB32 takes them.
GstElement* videoSink();
// Names the file (its exact bytes) to playbin, sound alone or with its picture.
void openIn(GstElement* playbin, const QByteArray& file, bool soundOnly);
// What the player makes of a file by its name's suffix: the kinds its warm-up and its repeat
// treat apart, other sound, and the rest, which may hold a picture.
enum class Kind { Midi, Mp3, Wav, OtherSound, MaybePicture };
Kind kindOf(const QByteArray& file);
// The first 64 KiB of the file.
QByteArray headOf(const QByteArray& file);
// A decoder element, not a bin that holds one.
bool isDecoder(GstElement* element);
// Video read by a parser with no container around it (an MPEG video stream): the parser takes
// a segment seek but starts the next pass at running time zero, so the pass joined behind
// would be late all at once.
bool bareVideo(GstElement* playbin);

} // namespace pipelineparts
