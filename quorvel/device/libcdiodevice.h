#pragma once

#include "cddevice.h"

#include <QAudioFormat>
#include <QObject>

#include <memory>
#include <vector>

class QAudioSink;
class SectorSource;
typedef struct _CdIo CdIo_t;

// Audio CDs in real drives and BIN/CUE disc images, read through libcdio and played
// digitally: the sectors go to the audio output, and the position is what the output
// has actually played.
class LibcdioDevice : public QObject, public CdDevice {
    Q_OBJECT
public:
    explicit LibcdioDevice(QObject* parent = nullptr);
    ~LibcdioDevice() override;

    // QUORVEL_DRIVES (paths separated by ":") replaces the system's CD drives.
    QStringList drives() const override;
    bool open(const QString& drive) override;
    void close() override;
    int tracks() const override { return int(m_tracks.size()); }
    Msf trackLength(int n) const override;
    void play(int fromTrack) override;
    void resume() override;
    void pause() override;
    void stop() override;
    Msf position() const override;
    State state() const override;

    // Sectors from the start of the disc to what is being heard.
    qint64 playedSector() const;

private:
    struct Track {
        qint64 start = 0; // first sector
        qint64 count = 0; // sectors
    };
    void startAt(qint64 sector);
    void finishPlayback(); // end of the disc reached
    bool isImage() const;
    void pollDrive() const;

    CdIo_t* m_cdio = nullptr;
    QString m_drive;
    std::vector<Track> m_tracks;
    qint64 m_discEnd = 0;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<SectorSource> m_source;
    qint64 m_startSector = 0; // where the current run of the sink began
    qint64 m_heldSector = 0;  // where a stop left the disc
    bool m_playing = false;
    bool m_paused = false;
    mutable bool m_doorOpen = false;
    QAudioFormat m_format;
};
