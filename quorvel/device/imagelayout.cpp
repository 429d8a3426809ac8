#include "imagelayout.h"

#include "cp932.h"
#include "flacstream.h"
#include "sheetnames.h"

#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

constexpr qint64 kMaxSheetBytes = 1 << 20; // a sheet is a few kilobytes

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool isRegular(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(fs::path(path), ec);
}

qint64 sizeOf(const std::string& path) {
    std::error_code ec;
    const auto n = fs::file_size(fs::path(path), ec);
    return ec ? -1 : qint64(n);
}

bool readAt(std::FILE* f, qint64 offset, char* out, qint64 n) {
    return std::fseek(f, long(offset), SEEK_SET) == 0 &&
           std::fread(out, 1, size_t(n), f) == size_t(n);
}

// The sample data of a RIFF WAVE file in CD audio form (PCM, 44.1 kHz, stereo, 16-bit).
std::optional<DataFile> waveData(const std::string& path, qint64 fileSize) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return std::nullopt;
    char head[12];
    if (!readAt(f.get(), 0, head, 12) || memcmp(head, "RIFF", 4) != 0 ||
        memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    bool cdFormat = false;
    qint64 at = 12;
    for (int chunks = 0; chunks < 1000 && at + 8 <= fileSize; ++chunks) {
        char c[8];
        if (!readAt(f.get(), at, c, 8))
            return std::nullopt;
        const qint64 size = qFromLittleEndian<quint32>(c + 4);
        const qint64 body = at + 8;
        if (memcmp(c, "fmt ", 4) == 0) {
            uchar fmt[40] = {};
            if (size < 16 ||
                !readAt(f.get(), body, reinterpret_cast<char*>(fmt), std::min<qint64>(size, 40)))
                return std::nullopt;
            int tag = qFromLittleEndian<quint16>(fmt);
            if (tag == 0xFFFE && size >= 26) // WAVE_FORMAT_EXTENSIBLE: the subformat's tag
                tag = qFromLittleEndian<quint16>(fmt + 24);
            cdFormat = tag == 1 && qFromLittleEndian<quint16>(fmt + 2) == 2 &&
                       qFromLittleEndian<quint32>(fmt + 4) == 44100 &&
                       qFromLittleEndian<quint16>(fmt + 14) == 16;
        } else if (memcmp(c, "data", 4) == 0) {
            if (!cdFormat)
                return std::nullopt;
            // A file cut short, one written as a stream (size 0xFFFFFFFF) or one never
            // finalised (size 0) holds what is there.
            const qint64 there = fileSize - body;
            return DataFile{path, body, size == 0 ? there : std::min(size, there), false};
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

// An 80-bit IEEE extended number, as AIFF gives its sample rate; 0 when out of range.
double extended(const uchar* p) {
    const int exponent = ((p[0] & 0x7F) << 8 | p[1]) - 16383;
    const quint64 mantissa = qFromBigEndian<quint64>(p + 2);
    if (exponent < 0 || exponent > 30)
        return 0;
    return std::ldexp(double(mantissa), exponent - 63);
}

// The sample data of an AIFF (or uncompressed AIFF-C) file in CD audio form.
std::optional<DataFile> aiffData(const std::string& path, qint64 fileSize) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return std::nullopt;
    char head[12];
    if (!readAt(f.get(), 0, head, 12) || memcmp(head, "FORM", 4) != 0)
        return std::nullopt;
    const bool aifc = memcmp(head + 8, "AIFC", 4) == 0;
    if (!aifc && memcmp(head + 8, "AIFF", 4) != 0)
        return std::nullopt;
    bool cdFormat = false, littleEndian = false;
    qint64 at = 12;
    for (int chunks = 0; chunks < 1000 && at + 8 <= fileSize; ++chunks) {
        char c[8];
        if (!readAt(f.get(), at, c, 8))
            return std::nullopt;
        const qint64 size = qFromBigEndian<quint32>(c + 4);
        const qint64 body = at + 8;
        if (memcmp(c, "COMM", 4) == 0) {
            uchar comm[22] = {};
            if (size < 18 ||
                !readAt(f.get(), body, reinterpret_cast<char*>(comm), std::min<qint64>(size, 22)))
                return std::nullopt;
            // AIFF-C names its coding: "NONE" is big-endian, "sowt" little-endian.
            const bool plain = !aifc || (size >= 22 && memcmp(comm + 18, "NONE", 4) == 0);
            littleEndian = aifc && size >= 22 && memcmp(comm + 18, "sowt", 4) == 0;
            cdFormat = (plain || littleEndian) && qFromBigEndian<quint16>(comm) == 2 &&
                       qFromBigEndian<quint16>(comm + 6) == 16 && extended(comm + 8) == 44100;
        } else if (memcmp(c, "SSND", 4) == 0) {
            char ssnd[8];
            if (!cdFormat || size < 8 || !readAt(f.get(), body, ssnd, 8))
                return std::nullopt;
            const qint64 start = body + 8 + qFromBigEndian<quint32>(ssnd);
            const qint64 there = fileSize - start;
            const qint64 declared = size - 8 - qFromBigEndian<quint32>(ssnd);
            if (there <= 0)
                return std::nullopt;
            return DataFile{path, start,
                            size == 0 || declared <= 0 ? there : std::min(declared, there),
                            !littleEndian};
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

// What a file's first bytes say it is, whatever its samples are.
enum class Head { Wave, Aiff, Flac, None };

Head headOf(const std::string& path) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    char h[12];
    if (!f || !readAt(f.get(), 0, h, 12))
        return Head::None;
    if (memcmp(h, "RIFF", 4) == 0 && memcmp(h + 8, "WAVE", 4) == 0)
        return Head::Wave;
    if (memcmp(h, "FORM", 4) == 0 &&
        (memcmp(h + 8, "AIFF", 4) == 0 || memcmp(h + 8, "AIFC", 4) == 0))
        return Head::Aiff;
    return memcmp(h, "fLaC", 4) == 0 ? Head::Flac : Head::None;
}

} // namespace

std::optional<DataFile> probeDataFile(const std::string& dir, const CueSheet::File& file,
                                      sheetnames::Finder* finder) {
    using T = CueSheet::FileType;
    if (file.type == T::Other || file.name.isEmpty())
        return std::nullopt;
    const std::optional<std::string> found = finder ? finder->find(dir, file.name, file.cp932)
                                                    : sheetnames::find(dir, file.name, file.cp932);
    if (!found)
        return std::nullopt;
    const std::string& path = *found;
    const qint64 size = sizeOf(path);
    if (size <= 0)
        return std::nullopt;
    // Whatever the sheet calls it, a file with a header is read by its header: rips are
    // converted to FLAC keeping their sheets' WAVE lines, and BINARY names WAV files too. The
    // head is read once, and only its own reader opens the file again.
    std::optional<DataFile> data;
    switch (headOf(path)) {
    case Head::Wave:
        data = waveData(path, size);
        break;
    case Head::Aiff:
        data = aiffData(path, size);
        break;
    case Head::Flac:
        if (const qint64 flac = FlacStream::cdAudioBytes(path); flac > 0)
            data = DataFile{path, 0, flac, false, true};
        break;
    case Head::None:
        // Raw samples: a header would have said the file is audio in another form.
        if (file.type == T::Binary || file.type == T::Motorola || file.type == T::None)
            data = DataFile{path, 0, size, file.type == T::Motorola};
        break;
    }
    if (data && data->length <= 0)
        return std::nullopt; // nothing to hear: the disc ends here
    if (data)
        data->size = size;
    return data;
}

bool imageFilesThere(const ImageLayout& image) {
    for (const DataFile& f : image.files)
        if (!f.path.empty() && (!isRegular(f.path) || sizeOf(f.path) < f.size))
            return false;
    return true;
}

ImageLayout layoutImage(const CueSheet& sheet, const FileProbe& probe) {
    ImageLayout out;
    out.files.resize(sheet.files.size());

    // Index points in sheet order; a track without INDEX 01 does not exist.
    struct Point {
        int track;
        CueSheet::Point at;
        bool index1;
    };
    std::vector<Point> points;
    for (size_t k = 0; k < sheet.tracks.size(); ++k) {
        const CueSheet::Track& t = sheet.tracks[k];
        if (t.index1.frames < 0)
            continue;
        if (t.index0.frames >= 0)
            points.push_back({int(k), t.index0, false});
        points.push_back({int(k), t.index1, true});
    }

    int file = -1;
    qint64 fileFrames = 0, fileBytes = 0;
    std::optional<DataFile> data;
    int owner = -1; // the track whose mode the sectors being laid out have
    int pendingPostgap = -1;
    int lastTrack = -1;
    std::vector<std::pair<int, qint64>> starts; // sheet track, disc sector

    auto silence = [&out](qint64 frames) {
        if (frames > 0) {
            out.extents.push_back({out.end, frames, -1, 0, 2352, true});
            out.end += frames;
        }
    };
    // Lays out the current file up to frames (or to its end for -1); false when the
    // file ends first.
    auto layTo = [&](qint64 frames) {
        const CueSheet::Track* t = owner >= 0 ? &sheet.tracks[size_t(owner)] : nullptr;
        const int sectorBytes = t ? t->sectorBytes : 2352;
        const qint64 avail = (data->length - fileBytes) / sectorBytes;
        const qint64 want = frames < 0 ? avail : frames - fileFrames;
        const qint64 n = std::min(want, avail);
        if (n > 0) {
            out.extents.push_back(
                {out.end, n, file, data->offset + fileBytes, sectorBytes, t ? t->audio : false});
            out.end += n;
            fileFrames += n;
            fileBytes += n * sectorBytes;
        }
        return n == want;
    };
    auto openFile = [&](int f) {
        file = f;
        fileFrames = fileBytes = 0;
        data = probe(sheet.files[size_t(f)]);
        if (data)
            out.files[size_t(f)] = *data;
        return data.has_value();
    };

    bool ended = false;
    for (const Point& p : points) {
        if (p.at.file < file || (p.at.file == file && p.at.frames < fileFrames))
            break; // out of order: the sheet is damaged from here on
        if (p.at.file != file) {
            if (file >= 0)
                layTo(-1);
            // Files no index names carry on the track before them.
            for (int f = file + 1; f < p.at.file && !ended; ++f) {
                ended = !openFile(f);
                if (!ended)
                    layTo(-1);
            }
            if (ended || !openFile(p.at.file)) {
                ended = true;
                break;
            }
            if (owner < 0)
                owner = p.track;
        }
        if (!layTo(p.at.frames)) {
            ended = true; // the point lies past the end of its file
            break;
        }
        if (p.track != lastTrack) {
            if (int(starts.size()) == ImageLayout::kMaxTracks) {
                ended = true;
                break;
            }
            if (pendingPostgap >= 0)
                silence(sheet.tracks[size_t(pendingPostgap)].postgap);
            pendingPostgap = -1;
            lastTrack = p.track;
        }
        owner = p.track;
        if (p.index1) {
            silence(sheet.tracks[size_t(p.track)].pregap);
            starts.push_back({p.track, out.end});
            pendingPostgap = p.track;
        }
    }
    if (!ended && file >= 0 && data) {
        layTo(-1);
        // As between tracks, files no index names carry on the last track.
        for (int f = file + 1; f < int(sheet.files.size()) && openFile(f); ++f)
            layTo(-1);
        if (pendingPostgap >= 0)
            silence(sheet.tracks[size_t(pendingPostgap)].postgap);
    }

    for (size_t i = 0; i < starts.size(); ++i) {
        const CueSheet::Track& t = sheet.tracks[size_t(starts[i].first)];
        const qint64 start = starts[i].second;
        const qint64 next = i + 1 < starts.size() ? starts[i + 1].second : out.end;
        if (next <= start)
            continue; // no sectors: not a track
        out.tracks.push_back({start, next - start, t.audio, t.title,
                              t.performer.isEmpty() ? sheet.performer : t.performer});
    }
    out.title = sheet.title;
    out.performer = sheet.performer;
    return out;
}

ImageLayout openImage(const std::string& cuePath) {
    if (!isRegular(cuePath))
        return {};
    const qint64 size = sizeOf(cuePath);
    if (size < 0 || size > kMaxSheetBytes)
        return {};
    QByteArray bytes(size, '\0');
    {
        FilePtr f(std::fopen(cuePath.c_str(), "rb"));
        if (!f || !readAt(f.get(), 0, bytes.data(), size))
            return {};
    }
    const size_t slash = cuePath.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : cuePath.substr(0, slash);
    sheetnames::Finder finder;
    return layoutImage(parseCueSheet(bytes), [&dir, &finder](const CueSheet::File& f) {
        return probeDataFile(dir, f, &finder);
    });
}
