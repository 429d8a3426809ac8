// Both windows published on a private session bus, driven and watched with playerctl.
#include "fakes.h"
#include "formf.h"
#include "gstplayer.h"
#include "mainwindow.h"
#include "media.h"
#include "mprisquorvel.h"
#include "mprisvelkin.h"
#include "quorvelwindow.h"
#include "scripteddevice.h"
#include "sinkrecorder.h"
#include "soundserver.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <limits>

namespace {

// dbus-daemon --session of the test's own, stopped at the end.
class PrivateBus : public ::testing::Environment {
public:
    static inline QString address;
    void SetUp() override {
        QProcess p;
        p.start("dbus-daemon", {"--session", "--fork", "--print-address=1", "--print-pid=1"});
        ASSERT_TRUE(p.waitForFinished(20000)) << "dbus-daemon did not start";
        const QStringList lines = QString(p.readAllStandardOutput()).split('\n');
        ASSERT_GE(lines.size(), 2);
        address = lines[0].trimmed();
        m_pid = lines[1].trimmed().toLongLong();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override {
        if (m_pid > 0)
            ::kill(pid_t(m_pid), SIGTERM);
    }

private:
    qint64 m_pid = 0;
};
const auto* const kBus = ::testing::AddGlobalTestEnvironment(new PrivateBus);

QProcessEnvironment busEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", PrivateBus::address);
    return env;
}

// Runs playerctl while this thread keeps answering the bus.
QString playerctl(const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(busEnvironment());
    p.start("playerctl", args);
    EXPECT_TRUE(p.waitForStarted(20000)) << "playerctl missing";
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000));
    return QString(p.readAllStandardOutput()).trimmed();
}

QDBusConnection connection(const QString& name) {
    return QDBusConnection::connectToBus(PrivateBus::address, name);
}

// Calls from a connection of the test's own, answered while this thread runs its loop.
class Caller {
public:
    Caller(const QString& service, const QString& name)
        : m_service(service), m_name(name), m_bus(connection(name)) {}
    ~Caller() { QDBusConnection::disconnectFromBus(m_name); }
    QDBusPendingCall send(const QString& method, const QVariantList& args,
                          const QString& iface = "org.mpris.MediaPlayer2.Player") {
        QDBusMessage m =
            QDBusMessage::createMethodCall(m_service, "/org/mpris/MediaPlayer2", iface, method);
        m.setArguments(args);
        return m_bus.asyncCall(m);
    }
    // Waits for the answer; false on an error or none.
    static bool answered(QDBusPendingCall& call) {
        return QTest::qWaitFor([&] { return call.isFinished(); }, 20000) && !call.isError();
    }
    bool call(const QString& method, const QVariantList& args) {
        QDBusPendingCall c = send(method, args);
        return answered(c);
    }
    bool set(const QString& property, const QVariant& value) {
        return call("Set", property, value);
    }
    QVariant get(const QString& property) {
        QDBusPendingCall c = send("Get", {"org.mpris.MediaPlayer2.Player", property},
                                  "org.freedesktop.DBus.Properties");
        if (!answered(c))
            return {};
        return QDBusPendingReply<QDBusVariant>(c).value().variant();
    }

private:
    bool call(const QString& method, const QString& property, const QVariant& value) {
        QDBusPendingCall c = send(
            method,
            {"org.mpris.MediaPlayer2.Player", property, QVariant::fromValue(QDBusVariant(value))},
            "org.freedesktop.DBus.Properties");
        return answered(c);
    }
    QString m_service, m_name;
    QDBusConnection m_bus;
};

struct VelkinOnTheBus : ::testing::Test {
    Rig rig;
    Form1& f = *rig.form;
    GstPlayer pane;
    std::unique_ptr<MainWindow> w;
    std::unique_ptr<VelkinMpris> controls;
    Mpris* mpris = nullptr;
    void SetUp() override {
        w = std::make_unique<MainWindow>(f, pane);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        controls = std::make_unique<VelkinMpris>(f, *w, w->pane());
        mpris = publishVelkin(*controls, f, connection("velkin-test"));
        ASSERT_NE(mpris, nullptr);
    }
    void TearDown() override {
        delete mpris;
        QDBusConnection::disconnectFromBus("velkin-test");
    }
    QAction* infi() { return w->buttonAction(10); }
};

TEST_F(VelkinOnTheBus, TheRepeatButtonAndLoopStatusFollowEachOther) {
    EXPECT_EQ(mpris->service(), "org.mpris.MediaPlayer2.velkin");
    EXPECT_EQ(playerctl({"-l"}), "velkin");
    ASSERT_TRUE(infi()->isChecked());
    EXPECT_EQ(playerctl({"-p", "velkin", "loop"}), "Track");
    playerctl({"-p", "velkin", "loop", "None"});
    EXPECT_FALSE(infi()->isChecked());
    EXPECT_FALSE(f.m_inf->checked());

    // A click on the button is announced: a follower of the loop status hears it.
    QProcess follow;
    follow.setProcessEnvironment(busEnvironment());
    follow.start("playerctl", {"-p", "velkin", "--follow", "loop"});
    QString heard;
    auto hears = [&](const QString& line) {
        return QTest::qWaitFor(
            [&] {
                heard += follow.readAllStandardOutput();
                return heard.split('\n').contains(line);
            },
            20000);
    };
    ASSERT_TRUE(hears("None")) << heard.toStdString();
    QTest::mouseClick(w->toolbar()->widgetForAction(infi()), Qt::LeftButton);
    EXPECT_TRUE(infi()->isChecked());
    EXPECT_TRUE(hears("Track")) << heard.toStdString();
    follow.kill();
    follow.waitForFinished();
}

TEST_F(VelkinOnTheBus, VolumeIsThePanesSliderBothWays) {
    Caller caller("org.mpris.MediaPlayer2.velkin", "velkin-caller");
    auto* slider = w->findChild<QSlider*>("volume");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 80);
    EXPECT_DOUBLE_EQ(caller.get("Volume").toDouble(), 0.8); // what the stream starts at
    const struct {
        double set, reads;
        int slider;
    } cases[] = {{0.5, 0.5, 50},
                 {-1, 0, 0},
                 {2, 1, 100},
                 {0.25, 0.25, 25},
                 {std::numeric_limits<double>::quiet_NaN(), 0.25, 25},
                 {1, 1, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_TRUE(caller.set("Volume", c.set));
        EXPECT_TRUE(QTest::qWaitFor([&] { return slider->value() == c.slider; }, 20000))
            << slider->value();
        EXPECT_DOUBLE_EQ(caller.get("Volume").toDouble(), c.reads);
        EXPECT_DOUBLE_EQ(pane.volume(), c.reads);
    }
    // The slider moved by hand is what the desktop reads, and is announced.
    QProcess follow;
    follow.setProcessEnvironment(busEnvironment());
    follow.start("playerctl", {"-p", "velkin", "--follow", "volume"});
    QString heard;
    auto hears = [&](double volume) {
        return QTest::qWaitFor(
            [&] {
                heard += follow.readAllStandardOutput();
                for (const QString& line : heard.split('\n'))
                    if (!line.isEmpty() && std::abs(line.toDouble() - volume) < 1e-6)
                        return true;
                return false;
            },
            20000);
    };
    ASSERT_TRUE(hears(1.0)) << heard.toStdString();
    slider->setValue(60);
    EXPECT_TRUE(hears(0.6)) << heard.toStdString();
    EXPECT_DOUBLE_EQ(caller.get("Volume").toDouble(), 0.6);
    follow.kill();
    follow.waitForFinished();
}

// Heard at the sink: Volume 0.5 halves the level of what plays.
TEST_F(VelkinOnTheBus, VolumeHalfHalvesTheLevelAtTheSink) {
    QTemporaryDir tmp;
    const QString wav = QDir(tmp.path()).filePath("tone.wav");
    QFile out(wav);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(media::wavFile(8.0));
    out.close();
    Caller caller("org.mpris.MediaPlayer2.velkin", "velkin-caller");
    ASSERT_TRUE(caller.set("Volume", 1.0));
    // A server of the test's own: other tests play to the run's shared sink at the same time.
    SoundServer server;
    ASSERT_TRUE(server.start());
    SinkRecorder heard;
    ASSERT_TRUE(heard.started());
    pane.load(wav);
    ASSERT_TRUE(heard.waitForPeakAbove(1000, 20000)) << "peak " << heard.peak();
    // The loudest sample over a tenth of a second of what is heard from now on.
    auto peakAhead = [&] {
        heard.reset();
        const qint64 from = heard.samples();
        (void)QTest::qWaitFor([&] { return heard.samples() - from > 4410; }, 20000);
        return heard.peak();
    };
    const int full = peakAhead();
    ASSERT_GT(full, 1000);
    ASSERT_TRUE(caller.set("Volume", 0.5));
    int half = full;
    (void)QTest::qWaitFor([&] { return (half = peakAhead()) < full * 0.6; }, 20000);
    EXPECT_NEAR(double(half) / full, 0.5, 0.08) << half << " of " << full;
}

TEST_F(VelkinOnTheBus, SeekAndSetPositionMoveThePosition) {
    Caller caller("org.mpris.MediaPlayer2.velkin", "velkin-caller");
    rig.player.loaded = "C:\\Music\\a.mp3";
    rig.player.durationMs = 10000;
    rig.player.positionMs = 2000;
    EXPECT_TRUE(caller.get("CanSeek").toBool());
    const QDBusObjectPath track =
        controls->metadata().value("mpris:trackid").value<QDBusObjectPath>();
    const QDBusObjectPath other("/org/velkin/track/other");
    const struct {
        const char* what;
        QString method;
        QVariantList args;
        const char* call; // what the player is asked, or nothing
    } cases[] = {
        {"ahead", "Seek", {qlonglong(3000000)}, "position 5"},
        {"back past the start", "Seek", {qlonglong(-5000000)}, "position 0"},
        {"past the end", "Seek", {qlonglong(9000000)}, ""},
        {"a place", "SetPosition", {QVariant::fromValue(track), qlonglong(7000000)}, "position 7"},
        {"another track's place",
         "SetPosition",
         {QVariant::fromValue(other), qlonglong(7000000)},
         ""},
        {"beyond the length", "SetPosition", {QVariant::fromValue(track), qlonglong(11000000)}, ""},
        {"before the start", "SetPosition", {QVariant::fromValue(track), qlonglong(-1)}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig.player.calls.clear();
        ASSERT_TRUE(caller.call(c.method, c.args));
        if (*c.call) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.player.calls.isEmpty(); }, 20000));
            EXPECT_EQ(rig.player.calls, QStringList{c.call});
        } else {
            // Asked after it, a read is answered once the call has been carried out.
            caller.get("Position");
            QCoreApplication::processEvents();
            EXPECT_TRUE(rig.player.calls.isEmpty()) << rig.player.calls.join(", ").toStdString();
        }
    }
    rig.player.loaded.clear();
    EXPECT_FALSE(caller.get("CanSeek").toBool());
}

// The warning for a MIDI file of 200 bytes or less, raised from OpenUri: no caller waits for
// it, and calls made while it is up raise one more at most, after it.
TEST(TinyMidiOnTheBus, OpenUriCallsAreAnsweredWhileTheWarningIsUpAndOneStandsAtATime) {
    QTemporaryDir tmp;
    const QString tiny = QDir(tmp.path()).filePath("reset.mid");
    QFile out(tiny);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const QByteArray midi = media::midiFile(0.5, "r");
    ASSERT_LE(midi.size(), 150);
    out.write(midi + QByteArray(150 - midi.size(), '\0'));
    out.close();
    HostRig rig;
    if (!rig.form.repeat())
        rig.form.ToggleRepeat();
    QWidget window;
    VelkinMpris controls(rig.form, window);
    Mpris* mpris = publishVelkin(controls, rig.form, connection("velkin-tiny"));
    ASSERT_NE(mpris, nullptr);
    Caller caller(mpris->service(), "velkin-tiny-caller");

    std::vector<QDBusPendingCall> calls;
    auto answered = [&] {
        return int(std::count_if(calls.begin(), calls.end(),
                                 [](const QDBusPendingCall& c) { return c.isFinished(); }));
    };
    int open = 0, most = 0, answeredInFirst = -1;
    rig.dialogs.answers.assign(60, Dialogs::Answer::Ignore);
    rig.dialogs.whileShown = [&] {
        // A modal box runs the event loop until it is answered: this one stays up until
        // every call has had its answer (or a generous while), as a user reading it would.
        most = std::max(most, ++open);
        if (open == 1)
            (void)QTest::qWaitFor([&] { return answered() == int(calls.size()); }, 10000);
        if (answeredInFirst < 0)
            answeredInFirst = answered();
        --open;
    };
    const QString uri = QUrl::fromLocalFile(tiny).toString();
    for (int i = 0; i < 50; ++i)
        calls.push_back(caller.send("OpenUri", {uri}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered() == 50; }, 20000)) << answered();
    EXPECT_TRUE(QTest::qWaitFor([&] { return open == 0 && !rig.dialogs.messages.empty(); }, 20000));
    QCoreApplication::processEvents();
    for (QDBusPendingCall& c : calls)
        EXPECT_FALSE(c.isError()) << c.error().message().toStdString();
    EXPECT_EQ(answeredInFirst, 50) << "calls answered while the first warning was up";
    EXPECT_EQ(most, 1) << "warnings open at once";
    EXPECT_LE(rig.dialogs.messages.size(), 2u);
    EXPECT_EQ(rig.player.loaded, tiny);
    delete mpris;
    QDBusConnection::disconnectFromBus("velkin-tiny");
}

TEST_F(VelkinOnTheBus, ASecondCopyTakesANameOfItsOwn) {
    QWidget other;
    VelkinMpris second(f, other);
    Mpris* again = publishVelkin(second, f, connection("velkin-second"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->service(), QString("org.mpris.MediaPlayer2.velkin.instance%1")
                                    .arg(QCoreApplication::applicationPid()));
    const QStringList players = playerctl({"-l"}).split('\n');
    EXPECT_EQ(players.size(), 2);
    EXPECT_TRUE(players.contains("velkin"));
    delete again;
    QDBusConnection::disconnectFromBus("velkin-second");
    EXPECT_EQ(playerctl({"-l"}), "velkin");
}

TEST(NoBus, NothingIsPublished) {
    QWidget window;
    Rig rig;
    VelkinMpris controls(*rig.form, window);
    QDBusConnection none = QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "none");
    EXPECT_FALSE(none.isConnected());
    EXPECT_EQ(publishVelkin(controls, *rig.form, none), nullptr);
    QDBusConnection::disconnectFromBus("none");
}

struct QuorvelOnTheBus : ::testing::Test {
    ScriptedDevice dev;
    FixedRandom random;
    FormF form{dev, random};
    std::unique_ptr<QuorvelWindow> w;
    std::unique_ptr<QuorvelMpris> controls;
    Mpris* mpris = nullptr;
    void SetUp() override {
        dev.discs["/dev/cdrom"] = {245, 200, 190, 61, 100};
        form.Drive1.entries = dev.drives();
        w = std::make_unique<QuorvelWindow>(form);
        form.Form_Load();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        controls = std::make_unique<QuorvelMpris>(form, dev, *w);
        mpris = publishQuorvel(*controls, form, connection("quorvel-test"));
        ASSERT_NE(mpris, nullptr);
    }
    void TearDown() override {
        delete mpris;
        QDBusConnection::disconnectFromBus("quorvel-test");
    }
};

TEST_F(QuorvelOnTheBus, ShuffleOnPressesRandom) {
    EXPECT_FALSE(w->toolbarButton(3)->isChecked());
    EXPECT_EQ(playerctl({"-p", "quorvel", "shuffle"}), "Off");
    playerctl({"-p", "quorvel", "shuffle", "On"});
    EXPECT_TRUE(w->toolbarButton(3)->isChecked());
    EXPECT_EQ(form.RandomMode, 1);
    w->toolbarButton(3)->click();
    EXPECT_EQ(playerctl({"-p", "quorvel", "shuffle"}), "Off");
}

TEST_F(QuorvelOnTheBus, NextFromTrackThreePlaysTrackFour) {
    w->toolbarButton(2)->click(); // the list view shows the track buttons
    QTest::mouseClick(w->trackButton(3), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->statusText().startsWith("[03]"); }, 20000));
    playerctl({"-p", "quorvel", "next"});
    EXPECT_EQ(dev.pos.track, 4);
    EXPECT_EQ(playerctl({"-p", "quorvel", "metadata", "title"}), "Track 04");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->statusText().startsWith("[04]"); }, 20000));
}

TEST_F(QuorvelOnTheBus, RaiseBringsTheWindowBack) {
    w->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isMinimized(); }, 5000));
    QProcess send;
    send.setProcessEnvironment(busEnvironment());
    send.start("dbus-send", {"--print-reply", "--dest=org.mpris.MediaPlayer2.quorvel",
                             "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Raise"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return send.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
    EXPECT_FALSE(w->isMinimized());
}

} // namespace
