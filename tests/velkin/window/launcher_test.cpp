// The process launcher for real: arguments arrive whole, and nothing goes through a shell.
#include "hostnames.h"
#include "systemports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(ProcessLauncher, HostileNamesArriveAsOneArgument) {
    QTemporaryDir tmp;
    ProcessLauncher launcher;
    // Spaces, quotes, a semicolon and both forms of command substitution would each be split or
    // run by a shell.
    const QStringList names{"with space",      "quote\"s'", "a;touch pwned1",
                            "$(touch pwned2)", "-rf",       "`touch pwned3`"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString dir = tmp.filePath(name);
        ASSERT_TRUE(launcher.start("mkdir", {dir}, Launcher::Show::Normal));
        // start() is not taken to wait for the program, so the directory is polled for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(dir).exists(); }, 10000));
    }
    // Leaves a stray touch time to act before its absence is checked. A relative name would land
    // in the working directory, so that is searched as well as the temporary one.
    QTest::qWait(200);
    for (const char* f : {"pwned1", "pwned2", "pwned3"}) {
        EXPECT_FALSE(QFile::exists(tmp.filePath(f)));
        EXPECT_FALSE(QFile::exists(QDir::current().filePath(f)));
    }
}

// A directory whose name is not UTF-8 reaches the program as its file URL, the bytes intact.
TEST(ProcessLauncher, ANameThatIsNotUtf8ArrivesAsItsUrl) {
    QTemporaryDir tmp;
    const QByteArray dir = QFile::encodeName(tmp.path()) + "/\x89\xb9\x8a\x79"; // 音楽
    ASSERT_EQ(::mkdir(dir.constData(), 0755), 0);
    const QString out = tmp.filePath("argument");
    ProcessLauncher launcher;
    // After -c and the script, the second "sh" becomes $0, so the marked path is $1 and the output
    // file $2. printf %s adds no line break, which keeps the comparison below exact.
    ASSERT_TRUE(launcher.start(
        "sh",
        {"-c", "printf %s \"$1\" > \"$2\"", "sh",
         tmp.path() + '/' + QChar(hostnames::kCodePageMark) + QString::fromUtf8("音楽"), out},
        Launcher::Show::Normal));
    // The shell creates the output file empty before printf fills it, so the size is awaited and
    // not mere existence.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(out).size() > 0; }, 10000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Slashes stay as they are. The name's bytes become %89%B9%8Ay, as the last one, 0x79, is a
    // plain letter y.
    EXPECT_EQ(f.readAll(), "file://" + dir.toPercentEncoding("/"));
    ::rmdir(dir.constData());
}

TEST(ProcessLauncher, AMissingProgramFailsQuietly) {
    ProcessLauncher launcher;
    EXPECT_FALSE(launcher.exists("no-such-program-velkin"));
    EXPECT_FALSE(launcher.start("no-such-program-velkin", {"/tmp"}, Launcher::Show::Normal));
    EXPECT_FALSE(launcher.start("c:\\windows\\\\explorer.exe", {"/tmp"}, Launcher::Show::Normal));
}

TEST(ProcessEnvironment, TheCommandLineIsTakenWhole) {
    // The arguments are joined with one space, which restores a path that was split at its space.
    ProcessEnvironment env({"/music/My", "Song.mid"});
    EXPECT_EQ(env.commandLine(), "/music/My Song.mid");
    EXPECT_EQ(ProcessEnvironment({}).commandLine(), "");
}

} // namespace
