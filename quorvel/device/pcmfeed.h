#pragma once

#include <QtGlobal>

// CD audio for the output: 44.1 kHz, stereo, 16-bit little-endian samples. Taken from
// the output's own streaming thread.
class PcmFeed {
public:
    virtual ~PcmFeed() = default;
    // Copies up to max bytes to out, waiting up to waitMs for some; 0 when none came.
    virtual qint64 take(char* out, qint64 max, int waitMs) = 0;
    // Nothing is left to take, and nothing more will come.
    virtual bool exhausted() const = 0;
};
