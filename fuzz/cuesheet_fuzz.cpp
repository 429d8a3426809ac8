// Cue sheets from anywhere: parsed and laid out over files whose lengths come from their
// names, and the layout checked to stay inside those files; each name split into its
// parts, which must hold every byte but the separators. The same bytes are also read as a
// file the sheet names (WAV, AIFF and FLAC headers), whose sectors must lie inside it.
#include "cuesheet.h"
#include "imagelayout.h"
#include "sheetnames.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
// A stand-in length for a named file: the same name always gets the same length.
quint64 hashOf(const QByteArray& name) {
    quint64 h = 1469598103934665603ull;
    for (char c : name)
        h = (h ^ quint8(c)) * 1099511628211ull;
    return h;
}
// The input as a data file: whatever its header says, what it yields lies inside it.
void probeAsDataFile(const uint8_t* data, size_t size) {
    static const std::string dir = "/tmp";
    static const std::string name = "cuesheet-fuzz-" + std::to_string(getpid()) + ".wav";
    static const struct Remover {
        ~Remover() { std::remove((dir + "/" + name).c_str()); }
    } remover;
    if (std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    using T = CueSheet::FileType;
    for (auto type : {T::Wave, T::Binary, T::Flac, T::Aiff, T::None}) {
        const auto d = probeDataFile(dir, {QByteArray::fromStdString(name), type});
        if (d &&
            (d->offset < 0 || d->length < 0 || (!d->flac && d->offset + d->length > qint64(size))))
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CueSheet sheet =
        parseCueSheet(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const ImageLayout l =
        layoutImage(sheet, [](const CueSheet::File& f) -> std::optional<DataFile> {
            if (f.type == CueSheet::FileType::Other || f.name.isEmpty())
                return std::nullopt;
            const qint64 length =
                qint64(hashOf(f.name) % 5000) * 2352 + qint64(hashOf(f.name) % 2352);
            return DataFile{f.name.toStdString(), 44, length,
                            f.type == CueSheet::FileType::Motorola};
        });
    qint64 at = 0;
    for (const ImageLayout::Extent& e : l.extents) {
        if (e.start != at || e.count <= 0)
            std::abort();
        if (e.file >= 0) {
            const DataFile& f = l.files.at(size_t(e.file));
            if (e.byteOffset < f.offset ||
                e.byteOffset + e.count * e.sectorBytes > f.offset + f.length)
                std::abort();
        }
        at += e.count;
    }
    if (at != l.end || l.tracks.size() > size_t(ImageLayout::kMaxTracks))
        std::abort();
    qint64 prev = -1;
    for (const ImageLayout::Track& t : l.tracks) {
        if (t.start <= prev || t.count <= 0 || t.start + t.count > l.end)
            std::abort();
        prev = t.start;
    }
    for (const CueSheet::File& f : sheet.files) {
        const auto parts = sheetnames::split(f.name, f.cp932);
        qsizetype bytes = qsizetype(parts.size()) - 1;
        for (const auto& p : parts)
            bytes += p.bytes.size();
        if (bytes != f.name.size() || sheetnames::match(parts.back(), {parts.back().bytes}) != 0)
            std::abort();
    }
    probeAsDataFile(data, size);
    return 0;
}
