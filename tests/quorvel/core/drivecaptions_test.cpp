/*
 * Checks that image paths are shortened to captions which still differ from each other, while
 * device names stay as they are.
 */
#include "drivecaptions.h"

#include <gtest/gtest.h>

namespace {

TEST(DriveCaptions, ImagesAreToldApartByTheirFolders) {
    struct Case {
        const char* name;
        QStringList drives, captions;
    };
    // Only images that share a name gain folders, and only as many as they need: CD2/disc.cue is
    // unique after one folder, the two under CD1 need a second. Where /x/disc.cue has no further
    // folder to add, its whole path with the leading slash sets it apart from a/x/disc.cue.
    const Case cases[] = {
        {"drives and a lone image",
         {"/dev/sr0", "/home/u/rips/Blue Sky/disc.cue"},
         {"/dev/sr0", "disc.cue"}},
        {"two disc.cue",
         {"/home/u/rips/Blue Sky/disc.cue", "/home/u/rips/Live/disc.cue", "/srv/other.cue"},
         {"Blue Sky/disc.cue", "Live/disc.cue", "other.cue"}},
        {"alike a folder further up",
         {"/music/a/CD1/disc.cue", "/music/b/CD1/disc.cue", "/music/b/CD2/disc.cue"},
         {"a/CD1/disc.cue", "b/CD1/disc.cue", "CD2/disc.cue"}},
        {"one inside the other's folder",
         {"/x/disc.cue", "/a/x/disc.cue"},
         {"/x/disc.cue", "a/x/disc.cue"}},
        {"names in Japanese",
         {QString::fromUtf8("/青/disc.cue"), QString::fromUtf8("/空/disc.cue")},
         {QString::fromUtf8("青/disc.cue"), QString::fromUtf8("空/disc.cue")}},
        {"relative paths", {"disc.cue", "old/disc.cue"}, {"disc.cue", "old/disc.cue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList got = driveCaptions(c.drives);
        EXPECT_EQ(got, c.captions);
        for (qsizetype i = 0; i < got.size(); ++i)
            for (qsizetype j = i + 1; j < got.size(); ++j)
                EXPECT_NE(got[i], got[j]);
    }
}

} // namespace
