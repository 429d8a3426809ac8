#pragma once

#include "cddevice.h"
#include "cdiodrive.h"
#include "gstaudioout.h"
#include "sectorsource.h"

#include <QObject>

#include <memory>
#include <vector>

struct ImageLayout;

// Audio CDs in real drives (through libcdio) and cue sheet disc images (read directly),
// played digitally: the sectors go to the audio output, and the position is what the
// output has actually played. Data tracks are listed but never played.
//
// A drive is driven from a thread of its own (CdioDrive): every call here returns at once,
// from what the drive last reported, however slow the drive is. The drive posts its reports
// into a mailbox that this object's thread reads (a std::mutex held only for the copy, never
// during a command), rather than as Qt events, whose hand-over the thread checker cannot see.
// poll() takes the latest report and follows it; state() tells what it found.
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
    void poll() override;
    State state() const override;
    QString trackTitle(int n) const override;
    QString trackPerformer(int n) const override;

    // Sectors from the start of the disc to what is being heard.
    qint64 playedSector() const;
    bool isAudioTrack(int n) const;

    // The system's CD drives, or QUORVEL_DRIVES' list: what drives() gives.
    static QStringList listedDrives();
    // The named drives' threads, started at once (images are left alone), so that their first
    // status questions run beside the rest of the start, before the device itself is made.
    using Prepared = std::vector<std::shared_ptr<CdioDrive>>;
    static Prepared startDrives(const QStringList& drives);
    // open() takes these drives from here; they go on asking for the device's life.
    void prepare(Prepared drives);
    void prepare(const QStringList& drives) { prepare(startDrives(drives)); }
    // Every drive started so far has told what it holds, its table read where it has a disc.
    bool answered() const;

    // How long open() waits for a drive to tell what it holds: a disc just put in.
    static constexpr int kOpenWaitMs = 800;
    // 0: open() takes what the drive last told, without waiting.
    void setOpenWait(int ms) { m_openWait = ms; }

private:
    using Track = CdioDrive::Track;
    bool openImage(const QString& cue);
    bool openDrive(const QString& drive);
    // The audio to play from sector on: a run a track, data tracks left out.
    std::vector<SectorSource::Run> runsFrom(qint64 sector) const;
    void startAt(qint64 sector);
    void finishPlayback(); // end of the disc reached
    bool isImage() const;
    void dropDrive(); // its thread ends by itself, after the command under way
    // Takes the drive's latest report and follows it: the disc closed or opened.
    void pollDrive();
    // What the drive last reported, as the window sees it.
    State driveState() const;

    QString m_drive;
    std::vector<Track> m_tracks;
    qint64 m_discEnd = 0;
    std::shared_ptr<const ImageLayout> m_image;
    std::shared_ptr<CdioDrive> m_cdrive;               // kept while its drive is the one chosen
    std::vector<std::shared_ptr<CdioDrive>> m_started; // by prepare(), kept for the device's life
    int m_openWait = kOpenWaitMs;
    CdioDrive::Report m_report; // its last report, as this thread last took it
    bool m_swapped = false;     // that report was of another disc: told as the door opened
    quint64 m_serial = 0;       // the disc m_tracks came from
    bool m_unreadable = false;  // nothing of this disc could be read
    GstAudioOut m_out;          // one for the device's life
    std::unique_ptr<SectorSource> m_source;
    qint64 m_heldSector = 0; // where a stop left the disc
    bool m_playing = false;
    bool m_paused = false;
};
