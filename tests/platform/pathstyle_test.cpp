/*
 * Pins down how PathStyle joins, splits and classifies paths by text alone, under Windows and
 * POSIX rules. Each test builds one style and compares its results with literal paths, so both
 * sets of rules are checked on whichever system runs them.
 */
#include "pathstyle.h"

#include <gtest/gtest.h>

namespace {

TEST(PathStyle, WindowsJoinsAfterTheThreeCharacterRoot) {
    auto w = PathStyle::windows();
    EXPECT_EQ(w.join("C:\\", "a.mid"), "C:\\a.mid");
    EXPECT_EQ(w.join("C:\\Music", "a.mid"), "C:\\Music\\a.mid");
    EXPECT_EQ(w.withTrailingSeparator("C:\\Tools"), "C:\\Tools\\");
    EXPECT_EQ(w.withTrailingSeparator("C:\\"), "C:\\");
    EXPECT_EQ(w.baseName("D:\\Songs\\x.mp3"), "x.mp3");
    EXPECT_EQ(w.baseName("a/b.mid"), "a/b.mid"); // "/" is an ordinary character
    EXPECT_EQ(w.driveOf("D:\\Songs\\x.mid"), "D:\\");
}

TEST(PathStyle, WindowsParent) {
    auto w = PathStyle::windows();
    EXPECT_EQ(w.parentOf("C:\\Music\\Jazz"), "C:\\Music");
    EXPECT_EQ(w.parentOf("C:\\Music"), "C:\\");
    // A root is its own parent, so a walk upwards has to stop on isRoot or on an unchanged path.
    EXPECT_EQ(w.parentOf("C:\\"), "C:\\");
    EXPECT_TRUE(w.isRoot("C:\\"));
    EXPECT_FALSE(w.isRoot("C:\\Music"));
}

TEST(PathStyle, PosixRootAndVolumes) {
    auto p = PathStyle::posix();
    EXPECT_EQ(p.join("/", "a.mid"), "/a.mid");
    EXPECT_EQ(p.join("/home/u", "a.mid"), "/home/u/a.mid");
    EXPECT_EQ(p.withTrailingSeparator("/opt/velkin"), "/opt/velkin/");
    EXPECT_EQ(p.parentOf("/home/u"), "/home");
    EXPECT_EQ(p.parentOf("/home"), "/");
    EXPECT_EQ(p.parentOf("/"), "/");
    const QStringList vols{"/", "/media/usb", "/media/usb2", "/home"};
    EXPECT_EQ(p.driveOf("/media/usb/songs/a.mid", vols), "/media/usb");
    EXPECT_EQ(p.driveOf("/media/usb2", vols), "/media/usb2");
    // A volume matches at whole path components: "/media/usbx" begins with the text "/media/usb"
    // but lies outside it, which leaves "/".
    EXPECT_EQ(p.driveOf("/media/usbx/a", vols), "/");
    EXPECT_EQ(p.driveOf("/etc", vols), "/");
}

} // namespace
