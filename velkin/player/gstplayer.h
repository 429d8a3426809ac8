#pragma once

#include "engine.h"
#include "media/mediaplayer.h"

#include <QImage>
#include <QObject>

#include <memory>
#include <thread>

class QTimer;

// The player pane's operations on GStreamer's playbin. The pipeline is built once and kept, on
// a thread of its own that also makes every state change (startPipeline() starts it), so the window
// never waits on GStreamer or the sound server. Repeat loops the file inside the running
// pipeline: passes join without a gap and the decoder is built once per file.
class GstPlayer : public QObject, public MediaPlayer, private EngineOwner {
    Q_OBJECT
public:
    explicit GstPlayer(QObject* parent = nullptr);
    ~GstPlayer() override;

    // Starts building the pipeline in the background; a later load would build it anyway.
    // With the file likely to come first, what it needs is made ready too.
    void startPipeline(const QString& likelyFile = QString());
    // The same once GStreamer is set up, which is done on a thread of its own: for a start
    // without a file, once the window is up.
    void startPipelineInBackground();
    // Starts GStreamer's own set-up (its plugin registry) on a thread, before anything else
    // of the program: the first startPipeline() then finds it done. Join it before
    // leaving main.
    static std::thread initInBackground();

    void load(const QString& path) override;
    void setPosition(double seconds) override;
    void setPlayCount(int count) override;
    int playCount() const override { return m_count; }
    int playState() const override;
    void play() override;
    void pause() override;
    void stop() override;
    QString loadedPath() const override { return m_path; }

    // Whether the pipeline exists or is being built.
    bool hasBackend() const { return m_engine != nullptr; }
    qint64 position() const override;
    qint64 duration() const override;
    // Linear, 0 to 1.
    void setVolume(double volume);
    // Whether the window is seen: while it is not, new lengths wait for it.
    void setSeen(bool seen);
    double volume() const { return m_wish.volume; }
    bool hasVideo() const { return m_hasVideo; }
    // The picture last shown by a video file; null for sound alone.
    QImage frame() const { return m_frame; }
    // How often the end of the media has been passed since the last load.
    int passes() const { return m_passes; }
    // Decoders (a MIDI file's FluidSynth among them) built since the pipeline was made.
    int decodersBuilt() const { return m_engine ? m_engine->decodersBuilt() : 0; }

signals:
    void stateChanged();
    void durationChanged();
    void videoChanged();
    void frameChanged();

private:
    enum class Target { Stopped, Paused, Playing };

    QObject* context() override { return this; }
    void onBuilt(bool built) override;
    void onPassEnded(quint64 load) override;
    void onFinished(quint64 load) override;
    void onFailed(quint64 load) override;
    void onPrerolled(quint64 load, bool video) override;
    void onSought(quint64 load, quint64 seek) override;
    void drainBus() override;
    void takeFrame() override;
    void sendWish();
    void open();
    void seekTo(qint64 ns);
    void setTarget(Target t);
    void setHasVideo(bool video);
    void checkStandingAtEnd();
    static qint64 nearEndOf(qint64 length);
    void timeEndWatch(qint64 at, qint64 length);
    void lengthChanged();
    bool current() const;

    std::shared_ptr<Engine> m_engine;
    std::thread m_loader; // startPipelineInBackground()'s
    EngineWish m_wish;
    bool m_noBackend = false; // the pipeline could not be made
    bool m_seen = true;

    QString m_path;
    Target m_target = Target::Stopped;
    int m_count = 1;
    int m_passes = 0;
    bool m_failed = false;
    bool m_atEnd = false;
    qint64 m_seekingTo = -1; // a position asked for and not yet reached, in ms
    QTimer* m_still;
    qint64 m_lastPosition = -1;
    int m_stillTicks = 0;
    bool m_hasVideo = false;
    QImage m_frame;
};
