#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <vector>

// A PipeWire server of the test's own, as desktops run it: pipewire with a null sink,
// wireplumber linking streams to it, and pipewire-pulse speaking PulseAudio's protocol, on a
// session bus of their own, in a runtime folder of their own. Everything this process
// connects to afterwards (PULSE_SERVER) goes to it. Where PipeWire is not installed,
// start() says false.
class PipeWireServer {
public:
    PipeWireServer() { qputenv("PULSE_SERVER", ("unix:" + socket()).toUtf8()); }
    ~PipeWireServer() {
        for (auto it = m_procs.rbegin(); it != m_procs.rend(); ++it) {
            ::kill(pid_t((*it)->processId()), SIGCONT);
            (*it)->kill();
            (*it)->waitForFinished(5000);
        }
        if (m_busPid > 0)
            ::kill(m_busPid, SIGTERM);
    }
    PipeWireServer(const PipeWireServer&) = delete;
    PipeWireServer& operator=(const PipeWireServer&) = delete;
    QString socket() const { return m_dir.path() + "/run/pulse/native"; }
    bool start() {
        QDir(m_dir.path()).mkpath("run");
        QFile::setPermissions(m_dir.path() + "/run",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(m_dir.path()).mkpath("conf/pipewire/pipewire.conf.d");
        QFile null(m_dir.path() + "/conf/pipewire/pipewire.conf.d/null.conf");
        if (!null.open(QIODevice::WriteOnly))
            return false;
        null.write("context.objects = [ { factory = adapter args = {\n"
                   "  factory.name = support.null-audio-sink node.name = \"test-null\"\n"
                   "  media.class = \"Audio/Sink\" object.linger = true\n"
                   "  audio.position = [ FL FR ] monitor.channel-volumes = true } } ]\n");
        null.close();
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("XDG_RUNTIME_DIR", m_dir.path() + "/run");
        m_env.insert("XDG_CONFIG_HOME", m_dir.path() + "/conf");
        m_env.remove("PULSE_SERVER");
        QProcess bus;
        bus.setProcessEnvironment(m_env);
        bus.start("dbus-daemon", {"--session", "--fork", "--print-address=1", "--print-pid=1"});
        if (!bus.waitForFinished(10000) || bus.exitCode() != 0)
            return false;
        const QList<QByteArray> said = bus.readAllStandardOutput().split('\n');
        if (said.size() < 2)
            return false;
        m_env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(said[0].trimmed()));
        m_busPid = said[1].trimmed().toInt();
        return launch();
    }
    // Kills the server (all three, kill -9) and starts it again.
    bool restart() {
        for (auto& p : m_procs) {
            p->kill();
            p->waitForFinished(10000);
        }
        m_procs.clear();
        return launch();
    }
    // Stalls the server (the pipewire daemon itself) and lets it go on.
    void stop() { ::kill(pid_t(m_procs.front()->processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(m_procs.front()->processId()), SIGCONT); }
    // Killed and started again, or stalled (5 s) and continued; false if it did not come back.
    bool interrupt(bool killed, int stallMs = 5000) {
        if (killed)
            return restart();
        stop();
        QTest::qWait(stallMs);
        resume();
        return true;
    }

private:
    bool launch() {
        if (!run("pipewire", {}) || !run("wireplumber", {}) ||
            !run("pipewire", {"-c", "pipewire-pulse.conf"}))
            return false;
        return QTest::qWaitFor([this] { return hasSink(); }, 20000);
    }
    bool run(const QString& program, const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(m_env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(program, args);
        if (!p->waitForStarted(10000))
            return false;
        m_procs.push_back(std::move(p));
        QTest::qWait(200); // the daemon's socket first
        return true;
    }
    bool hasSink() const {
        QProcess p;
        QProcessEnvironment env = m_env;
        env.insert("PULSE_SERVER", "unix:" + socket());
        p.setProcessEnvironment(env);
        p.start("pactl", {"get-default-sink"});
        return p.waitForFinished(5000) && p.exitCode() == 0 &&
               p.readAllStandardOutput().trimmed() == "test-null";
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    std::vector<std::unique_ptr<QProcess>> m_procs;
    int m_busPid = -1;
};
