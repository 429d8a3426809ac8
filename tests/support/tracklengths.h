#pragma once
// Track lengths in sectors, as a device reports them.
#include "libcdiodevice.h"

#include <vector>

inline int lengthSectors(const LibcdioDevice& d, int n) {
    const CdDevice::Msf m = d.trackLength(n);
    return (m.minutes * 60 + m.seconds) * 75 + m.frames;
}

inline std::vector<int> lengths(const LibcdioDevice& d) {
    std::vector<int> out;
    for (int n = 1; n <= d.tracks(); ++n)
        out.push_back(lengthSectors(d, n));
    return out;
}
