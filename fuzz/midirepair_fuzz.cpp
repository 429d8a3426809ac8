// A MIDI file from anywhere: what is handed to the player is well-formed, and mending it
// again changes nothing.
#include "midirepair.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray mended = midirepair::repair(bytes);
    if (mended.isEmpty()) {
        if (midirepair::read(bytes)) // a MIDI file always gets bytes to play
            std::abort();
        return 0;
    }
    if (!midirepair::wellFormed(mended) || midirepair::repair(mended) != mended)
        std::abort();
    // A file with no damage is handed on as it is.
    if (midirepair::wellFormed(bytes) && mended != bytes)
        std::abort();
    return 0;
}
