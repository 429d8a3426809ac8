#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

// A PulseAudio server of the test's own with a null sink, in a runtime directory of its own,
// so that a test may stop, kill and restart it without touching the run's shared one.
// Everything this process connects to afterwards (PULSE_SERVER) goes to it.
class SoundServer {
public:
    SoundServer() {
        m_runtime.setAutoRemove(true);
        qputenv("PULSE_SERVER", ("unix:" + socket()).toUtf8());
    }
    ~SoundServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGCONT);
            ::kill(m_pid, SIGKILL);
        }
    }
    QString socket() const { return m_runtime.path() + "/pulse/native"; }
    // Starts the server and waits until it answers.
    bool start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        env.remove("PULSE_SERVER");
        QFile::remove(m_runtime.path() + "/pulse/pid");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("pulseaudio", {"-D", "-n", "--exit-idle-time=-1", "--disallow-exit",
                               "--system=false", "--load=module-null-sink",
                               "--load=module-native-protocol-unix", "--use-pid-file=yes"});
        if (!p.waitForFinished(20000))
            return false;
        QFile pid(m_runtime.path() + "/pulse/pid");
        if (!QTest::qWaitFor([&] { return pid.exists(); }, 20000) || !pid.open(QIODevice::ReadOnly))
            return false;
        m_pid = pid.readAll().trimmed().toInt();
        return m_pid > 0 && QTest::qWaitFor([this] { return answers(); }, 20000);
    }
    bool answers() const {
        QProcess p;
        p.start("pactl", {"info"});
        return p.waitForFinished(5000) && p.exitCode() == 0;
    }
    void stop() { ::kill(m_pid, SIGSTOP); }
    void resume() { ::kill(m_pid, SIGCONT); }
    // Kills it for good and waits until it is gone.
    bool kill() {
        ::kill(m_pid, SIGKILL);
        const bool gone = QTest::qWaitFor([this] { return ::kill(m_pid, 0) != 0; }, 20000);
        m_pid = -1;
        return gone;
    }

private:
    QTemporaryDir m_runtime;
    pid_t m_pid = -1;
};
