// A drive's CD-Text from anywhere: every block of it read, the texts within their bounds.
#include "cdtextpacks.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray packs(reinterpret_cast<const char*>(data), qsizetype(size));
    for (int block = 0; block < 8; ++block) {
        const CdText t = parseCdText(packs, block);
        if (t.titles.size() != 100 || t.performers.size() != 100)
            std::abort();
        for (int n = 0; n < 100; ++n)
            if (t.title(n).size() > 1024 || t.performer(n).size() > 1024)
                std::abort();
        if (!t.title(-1).isEmpty() || !t.title(100).isEmpty())
            std::abort();
    }
    return 0;
}
