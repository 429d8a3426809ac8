#pragma once

#include <QString>

#include <vector>

// BIN/CUE disc images made for the tests: CD audio (44.1 kHz, stereo, 16-bit) tones, one
// per track, with the given lengths in sectors (75 to a second).
namespace discimage {

// Writes dir/name.bin and dir/name.cue and returns the cue sheet's path.
QString write(const QString& dir, const QString& name, const std::vector<int>& trackSectors);
// A data disc: one MODE1/2352 track.
QString writeData(const QString& dir, const QString& name, int sectors);

} // namespace discimage
