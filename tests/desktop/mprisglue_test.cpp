// What each program tells the media controls and what their calls do, on fakes.
#include "fakes.h"
#include "fixtures.h"
#include "formf.h"
#include "hostnames.h"
#include "mprisquorvel.h"
#include "mprisvelkin.h"
#include "opening.h"
#include "scripteddevice.h"

#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct VelkinControls : ::testing::Test {
    QTemporaryDir tmp;
    HostRig rig;
    Form1& f = rig.form;
    QWidget window;
    VelkinMpris mpris{f, window};

    QString file(const QString& name, const QByteArray& data) {
        const QString path = QDir(tmp.path()).filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        return path;
    }
};

// The menu entry a desktop finds through DesktopEntry (for its icon), and the name it shows
// for the player (Identity) is that entry's name.
QString desktopName(const QString& entry) {
    QFile f(QString(DESKTOP_FILES) + '/' + entry + ".desktop");
    if (!f.open(QIODevice::ReadOnly))
        return "(no " + f.fileName() + ")";
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Name="))
            return QString::fromUtf8(line.mid(5));
    return "(no name)";
}

TEST_F(VelkinControls, NamedAsItsMenuEntry) {
    EXPECT_EQ(mpris.desktopEntry(), "velkin");
    EXPECT_EQ(mpris.identity(), desktopName(mpris.desktopEntry()));
}

TEST_F(VelkinControls, NothingLoadedNothingToPlay) {
    EXPECT_EQ(mpris.status(), MprisPlayer::Status::Stopped);
    EXPECT_FALSE(mpris.canPlay());
    EXPECT_FALSE(mpris.canPause());
    EXPECT_FALSE(mpris.canGoNext());
    EXPECT_FALSE(mpris.canGoPrevious());
    EXPECT_EQ(mpris.metadata().value("mpris:trackid").value<QDBusObjectPath>().path(),
              "/org/mpris/MediaPlayer2/TrackList/NoTrack");
    EXPECT_EQ(mpris.metadata().size(), 1);
}

TEST_F(VelkinControls, MetadataOfTheOpenedFile) {
    const QString song =
        file("song.mp3", fixture::mp3WithTag(fixture::sjis("夜の歌"), "Band", 2000));
    OpenAndFollow(f, song);
    rig.player.durationMs = 12500;
    rig.player.positionMs = 3250;
    const QVariantMap m = mpris.metadata();
    EXPECT_EQ(m.value("xesam:title").toString(), QString::fromUtf8("夜の歌"));
    EXPECT_EQ(m.value("xesam:artist").toStringList(), QStringList{"Band"});
    EXPECT_EQ(m.value("xesam:url").toString(), QUrl::fromLocalFile(song).toString());
    EXPECT_EQ(m.value("mpris:length").toLongLong(), 12500000);
    EXPECT_EQ(mpris.position(), 3250000);
    const QString id = m.value("mpris:trackid").value<QDBusObjectPath>().path();
    EXPECT_TRUE(id.startsWith("/org/velkin/track/")) << id.toStdString();

    // Another file: another id, its own title, no artist, no length until it is known.
    OpenAndFollow(f, file("take.wav", QByteArray(100, 'w')));
    rig.player.durationMs = 0;
    const QVariantMap w = mpris.metadata();
    EXPECT_EQ(w.value("xesam:title").toString(), "take.wav");
    EXPECT_FALSE(w.contains("xesam:artist"));
    EXPECT_FALSE(w.contains("mpris:length"));
    EXPECT_NE(w.value("mpris:trackid").value<QDBusObjectPath>().path(), id);
}

// A name in code page 932 beside its UTF-8 twin: the title is the text alone, and each URL
// names its own file's bytes, which OpenUri opens again.
TEST_F(VelkinControls, ACodePageNameIsToldAsItsText) {
    const QString name = QString::fromUtf8("練習曲.mp3");
    for (const QByteArray& bytes : {fixture::sjis(name), name.toUtf8()}) {
        SCOPED_TRACE(bytes.toHex().constData());
        const QByteArray full = QFile::encodeName(tmp.path()) + '/' + bytes;
        const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
        OpenAndFollow(f, hostnames::commandLinePath({full}));
        const QVariantMap m = mpris.metadata();
        EXPECT_EQ(m.value("xesam:title").toString(), name);
        const QUrl url(m.value("xesam:url").toString());
        EXPECT_EQ(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()), full);
        rig.player.loaded.clear();
        EXPECT_TRUE(mpris.openUri(url.toString()));
        EXPECT_EQ(f.fs().readAll(rig.player.loaded), bytes);
    }
}

TEST_F(VelkinControls, TransportActsAsThePanesButtons) {
    OpenAndFollow(f, file("a.mp3", fixture::mp3WithTag("A", "B")));
    ASSERT_EQ(mpris.status(), MprisPlayer::Status::Playing);
    struct Step {
        void (VelkinMpris::*call)();
        QStringList calls; // what reaches the player
        MprisPlayer::Status after;
    };
    const Step steps[] = {
        {&VelkinMpris::play, {}, MprisPlayer::Status::Playing},
        {&VelkinMpris::pause, {"pause"}, MprisPlayer::Status::Paused},
        {&VelkinMpris::pause, {}, MprisPlayer::Status::Paused},
        {&VelkinMpris::play, {"play"}, MprisPlayer::Status::Playing},
        {&VelkinMpris::playPause, {"pause"}, MprisPlayer::Status::Paused},
        {&VelkinMpris::playPause, {"play"}, MprisPlayer::Status::Playing},
        {&VelkinMpris::stop, {"position 0", "stop"}, MprisPlayer::Status::Stopped},
        {&VelkinMpris::next, {}, MprisPlayer::Status::Stopped},
        {&VelkinMpris::previous, {}, MprisPlayer::Status::Stopped},
        {&VelkinMpris::playPause, {"play"}, MprisPlayer::Status::Playing},
    };
    int i = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(i++);
        rig.player.calls.clear();
        (mpris.*s.call)();
        EXPECT_EQ(rig.player.calls, s.calls);
        EXPECT_EQ(mpris.status(), s.after);
    }
}

TEST_F(VelkinControls, LoopFollowsTheRepeatButtonBothWays) {
    ToolButton& infi = *f.TB.button("Infi");
    ASSERT_EQ(infi.pressed(), 1);
    EXPECT_EQ(mpris.loopStatus(), "Track");
    mpris.setLoopStatus("None");
    EXPECT_EQ(infi.pressed(), 0);
    EXPECT_FALSE(f.m_inf->checked());
    EXPECT_EQ(rig.player.count, 1); // plays once
    mpris.setLoopStatus("None");
    EXPECT_EQ(infi.pressed(), 0);
    mpris.setLoopStatus("Playlist"); // not velkin's: nothing changes
    EXPECT_EQ(mpris.loopStatus(), "None");
    mpris.setLoopStatus("Track");
    EXPECT_EQ(infi.pressed(), 1);
    EXPECT_TRUE(f.m_inf->checked());
    EXPECT_EQ(rig.player.count, 0);
    f.TB.click(infi); // the button itself
    EXPECT_EQ(mpris.loopStatus(), "None");
}

TEST_F(VelkinControls, RaiseRestoresAndActivates) {
    QSignalSpy activated(&f.window, &Window::activateRequested);
    f.window.setState(Window::State::Minimized);
    mpris.raise();
    EXPECT_EQ(f.window.state(), Window::State::Normal);
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(VelkinControls, OpensLocalFilesOnly) {
    const QString song = file("b.mp3", fixture::mp3WithTag("Bee", ""));
    EXPECT_FALSE(mpris.openUri("http://example.org/b.mp3"));
    EXPECT_TRUE(rig.player.loaded.isEmpty());
    EXPECT_TRUE(mpris.openUri(QUrl::fromLocalFile(song).toString()));
    EXPECT_EQ(rig.player.loaded, song);
    EXPECT_EQ(f.Dir1.path(), tmp.path()); // followed, as a drop is
    EXPECT_TRUE(mpris.mimeTypes().contains("audio/midi"));
    EXPECT_TRUE(mpris.mimeTypes().contains("text/plain"));
}

// A device with cue-sheet titles on some tracks.
class TitledDevice : public ScriptedDevice {
public:
    std::map<int, QString> titles, performers;
    QString trackTitle(int n) const override {
        auto it = titles.find(n);
        return it == titles.end() ? QString() : it->second;
    }
    QString trackPerformer(int n) const override {
        auto it = performers.find(n);
        return it == performers.end() ? QString() : it->second;
    }
};

struct QuorvelControls : ::testing::Test {
    TitledDevice dev;
    FixedRandom random;
    FormF form{dev, random};
    QWidget window;
    QuorvelMpris mpris{form, dev, window};
    void SetUp() override {
        dev.discs["/dev/cdrom"] = {245, 200, 190, 61, 100};
        form.Drive1.entries = dev.drives();
        form.Form_Load();
    }
    // Plays track n as a click on its button would, and lets the status event follow.
    void playing(int n) {
        form.z_Click(n);
        form.M.statusTick();
        dev.calls.clear();
    }
};

TEST_F(QuorvelControls, NextAndPreviousRunTheBarsSteps) {
    playing(3);
    mpris.next();
    EXPECT_EQ(dev.calls, (QStringList{"play 3", "play 4"}));
    EXPECT_EQ(mpris.currentTrack(), 4);
    playing(1);
    mpris.previous(); // wraps to the last track
    EXPECT_EQ(dev.pos.track, 5);
    playing(5);
    mpris.next(); // and from the last to the first
    EXPECT_EQ(dev.pos.track, 1);
    random.values = {0.5}; // random play picks track 3 of 5
    mpris.setShuffle(true);
    playing(1);
    random.values = {0.5};
    mpris.next();
    EXPECT_EQ(dev.calls.first(), "play 3");
}

TEST_F(QuorvelControls, NamedAsItsMenuEntry) {
    EXPECT_EQ(mpris.desktopEntry(), "quorvel");
    EXPECT_EQ(mpris.identity(), desktopName(mpris.desktopEntry()));
}

TEST_F(QuorvelControls, ShuffleIsTheRandomButton) {
    EXPECT_FALSE(mpris.shuffle());
    mpris.setShuffle(true);
    EXPECT_EQ(form.RandomMode, 1);
    EXPECT_EQ(form.Toolbar1[2].pressed, 1);
    mpris.setShuffle(true);
    EXPECT_EQ(form.RandomMode, 1);
    form.Toolbar1_ButtonClick(3);
    EXPECT_FALSE(mpris.shuffle());
    EXPECT_EQ(mpris.loopStatus(), "Playlist");
    mpris.setLoopStatus("None");
    EXPECT_EQ(mpris.loopStatus(), "Playlist");
}

TEST_F(QuorvelControls, MetadataPerTrack) {
    dev.titles[2] = QString::fromUtf8("二曲目");
    dev.performers[2] = "Someone";
    struct Case {
        int track;
        const char* title;
        const char* artist;
        qlonglong length;
    };
    const Case cases[] = {{1, "Track 01", "", 245000000},
                          {2, "二曲目", "Someone", 200000000},
                          {4, "Track 04", "", 61000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        playing(c.track);
        const QVariantMap m = mpris.metadata();
        EXPECT_EQ(m.value("xesam:title").toString(), QString::fromUtf8(c.title));
        EXPECT_EQ(m.value("xesam:artist").toStringList().join(""), c.artist);
        EXPECT_EQ(m.value("mpris:length").toLongLong(), c.length);
        EXPECT_EQ(m.value("xesam:trackNumber").toInt(), c.track);
        EXPECT_EQ(m.value("mpris:trackid").value<QDBusObjectPath>().path(),
                  QString("/org/quorvel/track/%1").arg(c.track));
    }
    dev.pos = {4, 0, 30, 15};
    EXPECT_EQ(mpris.position(), 30200000);
}

TEST_F(QuorvelControls, TransportThroughTheBarsHandlers) {
    playing(2);
    EXPECT_EQ(mpris.status(), MprisPlayer::Status::Playing);
    mpris.pause();
    EXPECT_EQ(mpris.status(), MprisPlayer::Status::Paused);
    EXPECT_EQ(form.M.updateInterval(), 0); // M_PauseClick ran
    mpris.play();
    EXPECT_EQ(mpris.status(), MprisPlayer::Status::Playing);
    EXPECT_EQ(form.M.updateInterval(), 1000); // M_PlayCompleted ran
    mpris.playPause();
    EXPECT_EQ(mpris.status(), MprisPlayer::Status::Paused);
    mpris.stop();
    EXPECT_EQ(mpris.status(), MprisPlayer::Status::Stopped);
    EXPECT_EQ(form.Info, "Stop");
    EXPECT_EQ(form.M.Track(), 1);
    EXPECT_EQ(mpris.position(), 0);
}

TEST_F(QuorvelControls, NoDiscNoTrack) {
    dev.discs.clear();
    form.DiscLoad();
    EXPECT_FALSE(mpris.canPlay());
    EXPECT_FALSE(mpris.canGoNext());
    EXPECT_EQ(mpris.metadata().value("mpris:trackid").value<QDBusObjectPath>().path(),
              "/org/mpris/MediaPlayer2/TrackList/NoTrack");
    EXPECT_TRUE(mpris.mimeTypes().contains("x-content/audio-cdda"));
}

} // namespace
