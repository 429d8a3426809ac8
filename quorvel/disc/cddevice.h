#pragma once

#include <QString>
#include <QStringList>

/// A CD audio drive or a disc image, as the player drives it. Times are in frames
/// (75 to a second). Every call is quick; none reports an error except through its result.
/// Only the commands and poll() change what it tells; the rest only read.
class CdDevice {
public:
    enum class State { NotReady, Stopped, Playing, Paused, DoorOpen };
    struct Msf {
        int track = 0; // for positions: the track the position lies in
        int minutes = 0, seconds = 0, frames = 0;
    };
    virtual ~CdDevice() = default;
    /// The drives and images to choose from, in display order.
    virtual QStringList drives() const = 0;
    /// Opens the disc in the named drive or image; false when no audio disc can be read.
    virtual bool open(const QString& drive) = 0;
    virtual void close() = 0;
    /// Number of tracks, 0 when nothing readable is open.
    virtual int tracks() const = 0;
    /// Length of track n (1-based); zero for a track that does not exist.
    virtual Msf trackLength(int n) const = 0;
    /// Plays from the start of track n to the end of the disc.
    virtual void play(int fromTrack) = 0;
    /// Continues from where a pause or stop left it.
    virtual void resume() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    /// Where playback is: the track and the time into it of what is being heard.
    virtual Msf position() const = 0;
    /// Catches up with the world: a disc put in, taken out or changed, play that reached the
    /// end. Called once a status interval, and before a step that acts on the state.
    virtual void poll() = 0;
    /// As the last poll() and the commands since left it.
    virtual State state() const = 0;
    /// Track n's title and performer where the disc carries them (CD-Text, a cue sheet's
    /// TITLE and PERFORMER); empty otherwise.
    virtual QString trackTitle(int n) const {
        (void)n;
        return {};
    }
    virtual QString trackPerformer(int n) const {
        (void)n;
        return {};
    }
};
