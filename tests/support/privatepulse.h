#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// A PulseAudio server with a null sink of one test's own, in a runtime directory of its
// own, to kill and start again: the test run's shared server is never touched. use() points
// this process (and what it starts) at it; nothing autospawns a server behind the test.
class PrivatePulse {
public:
    PrivatePulse() {
        QFile conf(m_dir.path() + "/client.conf");
        if (conf.open(QIODevice::WriteOnly))
            conf.write("autospawn = no\n");
        QDir(m_dir.path()).mkdir("run");
        QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~PrivatePulse() { kill(); }
    QString runtimeDir() const { return m_dir.path() + "/run"; }

    // The environment of a program that plays to this server.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtimeDir());
        env.insert("PULSE_CLIENTCONFIG", m_dir.path() + "/client.conf");
        env.remove("PULSE_SERVER");
        return env;
    }

    // This process's sound goes to this server (to be called before anything connects).
    void use() const {
        qputenv("XDG_RUNTIME_DIR", runtimeDir().toLocal8Bit());
        qputenv("PULSE_CLIENTCONFIG", (m_dir.path() + "/client.conf").toLocal8Bit());
        qunsetenv("PULSE_SERVER");
    }

    // The address of a socket for recorders alone, which programs do not find by themselves.
    QString monitorServer() const { return "unix:" + runtimeDir() + "/monitor"; }

    // Starts the server and waits until it answers; unless open, only on monitorServer, so
    // that a recording can begin before any program finds the server (open() then).
    // The null sink does not rewind: one that does rewrites what it has rendered ahead for a
    // new stream, which its monitor has already recorded, and the recording skips the new
    // stream's first few milliseconds, a start heard mid-wave that no sound card plays.
    bool start(bool open = true) {
        QProcessEnvironment env = environment();
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start("pulseaudio",
                {"-D", "-n", "--exit-idle-time=-1", "--disallow-exit", "--system=false",
                 "--load=module-null-sink norewinds=1",
                 "--load=module-native-protocol-unix socket=" + runtimeDir() + "/monitor",
                 "--use-pid-file=yes"});
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            return false;
        env.insert("PULSE_SERVER", monitorServer());
        const bool up = QTest::qWaitFor(
            [&] {
                QFile pid(runtimeDir() + "/pulse/pid");
                if (!pid.open(QIODevice::ReadOnly))
                    return false;
                m_pid = pid.readAll().trimmed().toInt();
                QProcess info;
                info.setProcessEnvironment(env);
                info.start("pactl", {"info"});
                return m_pid > 0 && info.waitForFinished(5000) && info.exitCode() == 0;
            },
            20000);
        return up && (!open || this->open());
    }
    // Where programs look for the server, it answers from now on.
    bool open() { return pactl({"load-module", "module-native-protocol-unix"}); }

    // SIGSTOP: the server holds every connection and answers nothing; SIGCONT.
    void freeze() const { ::kill(m_pid, SIGSTOP); }
    void thaw() const { ::kill(m_pid, SIGCONT); }

    // kill -9, and waits until it is gone.
    void kill() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::kill(m_pid, SIGCONT);
        (void)QTest::qWaitFor([&] { return !running(); }, 10000);
        // Its pid file would name a process that may be a zombie for a while.
        QFile::remove(runtimeDir() + "/pulse/pid");
        m_pid = 0;
    }

private:
    bool pactl(const QStringList& args) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", monitorServer());
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start("pactl", args);
        return p.waitForFinished(10000) && p.exitCode() == 0;
    }
    bool running() const {
        QFile stat(QString("/proc/%1/stat").arg(m_pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray s = stat.readAll();
        const qsizetype close = s.lastIndexOf(')');
        return close > 0 && close + 2 < s.size() && s[close + 2] != 'Z';
    }
    QTemporaryDir m_dir;
    int m_pid = 0;
};
