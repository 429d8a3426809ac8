/*
 * Checks how an argument from the desktop becomes a drive name, and how that name is then put at
 * the head of the drive list.
 */
#include "commandline.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, TheDriveTheDesktopNames) {
    struct Case {
        const char* argument;
        const char* drive;
    };
    // An empty drive means that the argument names none: blank text, a cdda URL without a device,
    // a file URL with another host or without an absolute path. Plain paths pass unchanged, spaces
    // and a leading dash included.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"/dev/sr0", "/dev/sr0"},
        {"cdda://sr0/", "/dev/sr0"},
        {"cdda://sr1", "/dev/sr1"},
        {"CDDA://sr0/", "/dev/sr0"},
        {"cdda://", ""},
        {"file:///home/u/discs/Best%20Of.cue", "/home/u/discs/Best Of.cue"},
        {"file://otherhost/x.cue", ""},
        {"file://localhost/x.cue", "/x.cue"},
        {"file:cdda://sr0", ""},
        {"file:x.cue", ""},
        {"/home/u/my disc.cue", "/home/u/my disc.cue"},
        {"-r.cue", "-r.cue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(commandline::driveOf(c.argument), QString::fromUtf8(c.drive));
    }
}

TEST(CommandLine, TheNamedDriveComesFirstAndOnlyOnce) {
    const QStringList drives{"/dev/sr0", "/dev/sr1"};
    EXPECT_EQ(commandline::withFirst(drives, ""), drives);
    // A name already in the list moves to the front, while an unknown one is added there.
    EXPECT_EQ(commandline::withFirst(drives, "/dev/sr1"), (QStringList{"/dev/sr1", "/dev/sr0"}));
    EXPECT_EQ(commandline::withFirst(drives, "/dev/sr0"), drives);
    EXPECT_EQ(commandline::withFirst(drives, "/x/a.cue"),
              (QStringList{"/x/a.cue", "/dev/sr0", "/dev/sr1"}));
    EXPECT_EQ(commandline::withFirst({}, "/x/a.cue"), QStringList{"/x/a.cue"});
}

} // namespace
