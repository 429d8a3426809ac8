// An MP3 file's first bytes from anywhere: the cut read from them is a span of samples.
#include "mp3gapless.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray head(reinterpret_cast<const char*>(data), qsizetype(size));
    const mp3gapless::Keep keep = mp3gapless::read(head);
    if (keep.start < 0 || (keep.end != -1 && keep.end < keep.start))
        std::abort();
    return 0;
}
