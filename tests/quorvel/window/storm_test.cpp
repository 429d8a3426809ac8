// Seeded storms of clicks over quorvel's real window, playing a real image through the real
// sound path (the test run's sound server): every start, step and stop reaches the output
// faster than anyone would click. QUORVEL_STORM_RUNS sets the number of seeds (3).
#include "discimage.h"
#include "formf.h"
#include "libcdiodevice.h"
#include "ports.h"
#include "quorvelwindow.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int kClicks = 200;
constexpr int kDeadline = 20000;

// Random play's picks, from the storm's seed.
class SeededRandom : public RandomSource {
public:
    explicit SeededRandom(unsigned seed) : m_rng(seed) {}
    void reseedFromClock() override {}
    double next() override { return std::uniform_real_distribution<double>(0, 1)(m_rng); }

private:
    std::mt19937 m_rng;
};

int runs() {
    const int n = qEnvironmentVariableIntValue("QUORVEL_STORM_RUNS");
    return n > 0 ? n : 3;
}

struct Storm : ::testing::TestWithParam<int> {};

TEST_P(Storm, ClicksOverTheBarTheToolbarAndTheTracks) {
    const unsigned seed = unsigned(GetParam());
    QTemporaryDir tmp;
    // 3 s, 2 s, 4 s and 2.5 s: the storm crosses track ends and the disc's end too.
    const QString cue = discimage::write(tmp.path(), "four", {225, 150, 300, 188});
    LibcdioDevice dev;
    SeededRandom random(seed);
    FormF form(dev, random);
    form.Drive1.entries = {cue};
    QuorvelWindow w(form);
    form.Form_Load();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    std::vector<QAbstractButton*> targets;
    for (int i = 1; i <= 3; ++i)
        targets.push_back(w.toolbarButton(i));
    for (const char* name : {"prev", "next", "play", "pause", "stop"})
        targets.push_back(w.barButton(name));
    for (int i = 1; i <= 10; ++i)
        targets.push_back(w.trackButton(i));
    const QRegularExpression status(R"(^(\[\d\d\]\d\d:\d\d\(\d\d:\d\d\)|Stop|No disk)?$)");

    std::mt19937 rng(seed);
    for (int click = 0; click < kClicks; ++click) {
        std::vector<QAbstractButton*> shown;
        for (QAbstractButton* b : targets)
            if (b->isVisible())
                shown.push_back(b);
        QAbstractButton* b = shown[rng() % shown.size()];
        SCOPED_TRACE(QString("seed %1, click %2 on %3 %4")
                         .arg(seed)
                         .arg(click)
                         .arg(b->objectName(), b->toolTip())
                         .toStdString());
        QTest::mouseClick(b, Qt::LeftButton);
        // Half the clicks at once, half at a quick hand's pace (about 130 ms), which lets the
        // sound server answer the last start in the meantime; status events among them.
        QTest::qWait(rng() % 2 ? int(rng() % 40) : 100 + int(rng() % 60));
        ASSERT_TRUE(status.match(w.statusText()).hasMatch()) << w.statusText().toStdString();
    }

    // Still a player: track 1 from the list plays, and its sound goes out.
    if (!w.toolbarButton(2)->isChecked())
        w.toolbarButton(2)->click();
    if (w.toolbarButton(3)->isChecked())
        w.toolbarButton(3)->click();
    w.barButton("stop")->click();
    EXPECT_EQ(w.statusText(), "Stop");
    QTest::mouseClick(w.trackButton(1), Qt::LeftButton);
    EXPECT_EQ(form.M.mode(), MciDevice::Playing);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dev.playedSector() > 30; }, kDeadline));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return w.statusText().startsWith("[01]00:0") && w.statusText() != "[01]00:00(00:03)";
        },
        kDeadline))
        << w.statusText().toStdString();
    w.close();
    EXPECT_EQ(dev.state(), CdDevice::State::NotReady);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Storm, ::testing::Range(1, 1 + runs()));

} // namespace
