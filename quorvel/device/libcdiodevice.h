#pragma once

#include "cddevice.h"
#include "gstaudioout.h"
#include "sectorsource.h"

#include <QObject>

#include <memory>
#include <vector>

struct ImageLayout;
typedef struct _CdIo CdIo_t;

// Audio CDs in real drives (through libcdio) and cue sheet disc images (read directly),
// played digitally: the sectors go to the audio output, and the position is what the
// output has actually played. Data tracks are listed but never played.
class LibcdioDevice : public QObject, public CdDevice {
    Q_OBJECT
public:
    explicit LibcdioDevice(QObject* parent = nullptr);
    ~LibcdioDevice() override;

    // QUORVEL_DRIVES (paths separated by ":") replaces the system's CD drives. A name
    // ending in .cue is a disc image; one ending in .bin, the sheet of the same name.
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
    QString trackTitle(int n) const override;
    QString trackPerformer(int n) const override;

    // Sectors from the start of the disc to what is being heard.
    qint64 playedSector() const;
    bool isAudioTrack(int n) const;

private:
    struct Track {
        qint64 start = 0; // first sector
        qint64 count = 0; // sectors
        bool audio = true;
        QString title, performer;
    };
    bool openImage(const QString& cue);
    bool openDrive(const QString& drive);
    // The audio to play from sector on: the audio tracks, data tracks left out.
    std::vector<SectorSource::Run> runsFrom(qint64 sector) const;
    void startAt(qint64 sector);
    void finishPlayback(); // end of the disc reached
    bool isImage() const;
    void pollDrive() const;

    QString m_drive;
    std::vector<Track> m_tracks;
    qint64 m_discEnd = 0;
    std::shared_ptr<const ImageLayout> m_image;
    // The drive's handle for sectors: while a source plays, only its reader thread uses it.
    CdIo_t* m_cdio = nullptr;
    // A handle of the window's thread alone, for the tray.
    mutable CdIo_t* m_probe = nullptr;
    GstAudioOut m_out; // one for the device's life
    std::unique_ptr<SectorSource> m_source;
    std::vector<SectorSource::Run> m_runs; // what the current source plays
    qint64 m_heldSector = 0;               // where a stop left the disc
    bool m_playing = false;
    bool m_paused = false;
    mutable bool m_doorOpen = false;
};
