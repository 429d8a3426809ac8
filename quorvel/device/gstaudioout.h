#pragma once

#include "gstcore.h"
#include "pcmfeed.h"

#include <memory>

// The digital audio out: an appsrc into the sound server's sink (pulsesink; without a server,
// ALSA's default device), built once and kept for the life of the device. Every call returns
// at once: the pipeline's state changes, which wait on the sound server, run on a thread of
// its own. A lost sound server is noticed there and the connection rebuilt, again and again,
// until one is back; play then goes on where it was.
class GstAudioOut {
public:
    GstAudioOut();
    ~GstAudioOut();
    GstAudioOut(const GstAudioOut&) = delete;
    GstAudioOut& operator=(const GstAudioOut&) = delete;

    // Plays feed from its first byte; what was playing is dropped. The feed is used until
    // the next start or stop, which return only once it is no longer touched.
    void start(PcmFeed* feed);
    void pause();
    void resume();
    void stop();
    // Frames of the current start heard so far; after a stop, what had been heard.
    qint64 playedFrames() const;
    // The feed ran out and its last sample has been heard.
    bool finished() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    gstcore::EngineThread m_worker;
};
