#include "flacstream.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {
constexpr qint64 kBytesPerFrame = 4; // a stereo 16-bit sample
constexpr GstClockTime kWait = 5 * GST_SECOND;
constexpr qint64 kTailBytes = 1 << 20; // holds the last frames of any CD audio stream
constexpr int kMaxTries = 64;

quint8 crc8(const uchar* p, qint64 n) {
    quint8 crc = 0;
    for (qint64 i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = quint8(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

quint16 crc16(quint16 crc, uchar byte) {
    static const auto table = [] {
        std::array<quint16, 256> t{};
        for (int v = 0; v < 256; ++v) {
            quint16 c = quint16(v << 8);
            for (int b = 0; b < 8; ++b)
                c = quint16(c & 0x8000 ? (c << 1) ^ 0x8005 : c << 1);
            t[size_t(v)] = c;
        }
        return t;
    }();
    return quint16(crc << 8 ^ table[(crc >> 8 ^ byte) & 0xFF]);
}

struct FrameHead {
    qint64 first = 0; // the frame's first sample
    qint64 samples = 0;
    qint64 bytes = 0; // of the header
};

// A frame header of a 44.1 kHz stereo 16-bit stream at p, checked by its CRC-8.
std::optional<FrameHead> frameHead(const uchar* p, qint64 n, qint64 streamBlock) {
    if (n < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8 || (p[3] & 1))
        return std::nullopt;
    const bool variable = p[1] & 1;
    const int blockCode = p[2] >> 4, rateCode = p[2] & 0x0F;
    const int channelCode = p[3] >> 4, sizeCode = (p[3] >> 1) & 7;
    if (blockCode == 0 || channelCode > 10 || (channelCode != 1 && channelCode < 8) ||
        (sizeCode != 0 && sizeCode != 4) ||
        (rateCode != 0 && rateCode != 9 && (rateCode < 12 || rateCode > 14)))
        return std::nullopt;
    // The frame or sample number, coded as UTF-8 codes its values (up to 7 bytes).
    int len = 1;
    quint64 number = p[4];
    if (p[4] >= 0x80) {
        if (p[4] < 0xC0 || p[4] == 0xFF)
            return std::nullopt;
        while (len < 7 && (p[4] << len & 0x80))
            ++len;
        number = p[4] & (0x7F >> len);
        if (4 + len > n)
            return std::nullopt;
        for (int i = 1; i < len; ++i) {
            if ((p[4 + i] & 0xC0) != 0x80)
                return std::nullopt;
            number = number << 6 | (p[4 + i] & 0x3F);
        }
    }
    qint64 at = 4 + len;
    qint64 block = 0;
    if (blockCode == 1)
        block = 192;
    else if (blockCode <= 5)
        block = 576 << (blockCode - 2);
    else if (blockCode >= 8)
        block = 256 << (blockCode - 8);
    const qint64 extra = (blockCode == 6   ? 1
                          : blockCode == 7 ? 2
                                           : 0) +
                         (rateCode == 12   ? 1
                          : rateCode >= 13 ? 2
                                           : 0);
    if (at + extra >= n)
        return std::nullopt;
    if (blockCode == 6)
        block = p[at++] + 1;
    else if (blockCode == 7)
        block = (p[at] << 8 | p[at + 1]) + 1, at += 2;
    if (rateCode >= 12) {
        const unsigned v = rateCode == 12 ? p[at] : unsigned(p[at] << 8 | p[at + 1]);
        at += rateCode == 12 ? 1 : 2;
        if ((rateCode == 12 ? v * 1000 : rateCode == 13 ? v : v * 10) != 44100)
            return std::nullopt;
    }
    if (crc8(p, at) != p[at])
        return std::nullopt;
    return FrameHead{variable ? qint64(number) : qint64(number) * streamBlock, block, at + 1};
}

// Samples of a stream whose header does not say (one written to a pipe): up to the end of
// the last whole frame, found from the file's end and proved by its CRC-16.
qint64 samplesFromFrames(std::FILE* f, qint64 audioStart, qint64 streamBlock) {
    if (std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    const qint64 end = std::ftell(f);
    const qint64 from = std::max(audioStart, end - kTailBytes);
    if (end - from < 8 || std::fseek(f, long(from), SEEK_SET) != 0)
        return -1;
    std::vector<uchar> tail(size_t(end - from));
    if (std::fread(tail.data(), 1, tail.size(), f) != tail.size())
        return -1;
    const qint64 n = qint64(tail.size());
    std::vector<std::pair<qint64, FrameHead>> heads;
    std::vector<bool> isHead(size_t(n) + 1);
    for (qint64 i = 0; i + 1 < n; ++i)
        if (tail[size_t(i)] == 0xFF && (tail[size_t(i + 1)] & 0xFE) == 0xF8)
            if (auto h = frameHead(tail.data() + i, n - i, streamBlock)) {
                heads.push_back({i, *h});
                isHead[size_t(i)] = true;
            }
    int tries = 0;
    for (auto it = heads.rbegin(); it != heads.rend() && tries < kMaxTries; ++it, ++tries) {
        const auto& [c, head] = *it;
        // A frame ends where its CRC-16 matches: at the next frame, or at the file's end.
        quint16 crc = 0;
        for (qint64 i = c; i + 2 <= n; ++i) {
            const qint64 next = i + 2;
            if (i - c >= head.bytes && (next == n || isHead[size_t(next)]) &&
                crc == quint16(tail[size_t(i)] << 8 | tail[size_t(i + 1)]))
                return head.first + head.samples;
            crc = crc16(crc, tail[size_t(i)]);
        }
    }
    return -1;
}

} // namespace

qint64 FlacStream::cdAudioBytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    unsigned char h[42] = {};
    const bool whole = std::fread(h, 1, sizeof h, f) == sizeof h;
    // "fLaC", then the STREAMINFO block: 16 bits each of least and most samples a frame,
    // 24 bits each of least and most bytes, 20 bits of rate, 3 of channels - 1, 5 of bits
    // per sample - 1, 36 of samples.
    if (!whole || std::memcmp(h, "fLaC", 4) != 0 || (h[4] & 0x7F) != 0) {
        std::fclose(f);
        return -1;
    }
    const unsigned char* s = h + 8;
    const qint64 maxBlock = qint64(s[2]) << 8 | s[3];
    const unsigned rate = unsigned(s[10]) << 12 | unsigned(s[11]) << 4 | s[12] >> 4;
    const unsigned channels = ((s[12] >> 1) & 7) + 1;
    const unsigned bits = (((s[12] & 1) << 4) | s[13] >> 4) + 1;
    qint64 samples = qint64(s[13] & 0x0F) << 32 | qint64(s[14]) << 24 | qint64(s[15]) << 16 |
                     qint64(s[16]) << 8 | s[17];
    if (rate != 44100 || channels != 2 || bits != 16) {
        std::fclose(f);
        return -1;
    }
    if (samples == 0) {
        // The frames begin after the last metadata block.
        qint64 at = 4;
        bool last = false;
        for (int blocks = 0; !last && blocks < 1000; ++blocks) {
            unsigned char b[4];
            if (std::fseek(f, long(at), SEEK_SET) != 0 || std::fread(b, 1, 4, f) != 4) {
                std::fclose(f);
                return -1;
            }
            last = b[0] & 0x80;
            at += 4 + (qint64(b[1]) << 16 | qint64(b[2]) << 8 | b[3]);
        }
        samples = last ? samplesFromFrames(f, at, maxBlock) : -1;
    }
    std::fclose(f);
    return samples > 0 ? samples * kBytesPerFrame : -1;
}

FlacStream::FlacStream(std::string path) : m_path(std::move(path)) {}

FlacStream::~FlacStream() {
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_sink);
        gst_object_unref(m_pipeline);
    }
}

bool FlacStream::seek(qint64 offset) {
    if (!m_pipeline) {
        if (!gst_init_check(nullptr, nullptr, nullptr))
            return false;
        GError* error = nullptr;
        m_pipeline = gst_parse_launch(
            "filesrc name=src ! flacparse ! flacdec ! audioconvert ! "
            "audio/x-raw,format=S16LE,channels=2,rate=44100 ! appsink name=sink sync=false",
            &error);
        if (error)
            g_error_free(error);
        if (!m_pipeline)
            return false;
        GstElement* src = gst_bin_get_by_name(GST_BIN(m_pipeline), "src");
        g_object_set(src, "location", m_path.c_str(), nullptr);
        gst_object_unref(src);
        m_sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "sink");
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        if (gst_element_get_state(m_pipeline, nullptr, nullptr, kWait) == GST_STATE_CHANGE_FAILURE)
            return false;
    }
    const qint64 frame = offset / kBytesPerFrame;
    if (!gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 gint64(gst_util_uint64_scale(frame, GST_SECOND, 44100))))
        return false;
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    m_pending.clear();
    m_pos = -1;
    // Decoded buffers carry their time: data before the offset is dropped.
    while (m_pos < 0 || m_pos + qint64(m_pending.size()) <= offset) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(m_sink), kWait);
        if (!sample)
            return false;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const GstClockTime pts = GST_BUFFER_PTS(buffer);
            const qint64 at =
                GST_CLOCK_TIME_IS_VALID(pts)
                    ? qint64(gst_util_uint64_scale_round(pts, 44100, GST_SECOND)) * kBytesPerFrame
                    : (m_pos < 0 ? offset : m_pos + qint64(m_pending.size()));
            if (m_pos < 0 || at != m_pos + qint64(m_pending.size())) {
                m_pending.clear();
                m_pos = at;
            }
            m_pending.append(reinterpret_cast<const char*>(map.data), map.size);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    if (offset < m_pos)
        return false; // the decoder began past the offset
    m_pending.erase(0, size_t(offset - m_pos));
    m_pos = offset;
    return true;
}

bool FlacStream::read(qint64 offset, char* out, qint64 bytes) {
    if (offset != m_pos && !seek(offset))
        return false;
    while (qint64(m_pending.size()) < bytes) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(m_sink), kWait);
        if (!sample)
            return false; // the end, or a damaged file
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            m_pending.append(reinterpret_cast<const char*>(map.data), map.size);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    std::memcpy(out, m_pending.data(), size_t(bytes));
    m_pending.erase(0, size_t(bytes));
    m_pos += bytes;
    return true;
}
