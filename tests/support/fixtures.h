#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace fixture {

// Text in code page 932 bytes.
QByteArray sjis(const QString& text);

// A MIDI file head of size bytes: the header chunk, a track chunk header and zero
// padding, with each (offset, bytes) written over it.
QByteArray midiHead(const std::vector<std::pair<int, QByteArray>>& at, int size = 200);
// A meta event: FF, type, length, text, then the delta byte that follows.
QByteArray metaEvent(int type, const QByteArray& text, char nextDelta = 0);

// An MP3-like file: audio frames of audioBytes, then a 128-byte ID3v1 block.
QByteArray mp3WithTag(const QByteArray& title, const QByteArray& artist, int audioBytes = 400);

} // namespace fixture
