// The name a file goes by after its links: what its lock and its save are
// tied to, so two names of one file must give one answer, and a link to a
// file not made yet must name where it will be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/filecheck.h"

namespace quib {

namespace {

// Each test gets a fresh temporary folder holding sub/pond and subdir, a link to sub. The working
// directory is kept because a test moves out of it.
struct TrueName : ::testing::Test {
    std::string dir;  // canonical, as the answers are
    std::string cwd;
    void SetUp() override {
        char here[PATH_MAX];
        ASSERT_TRUE(getcwd(here, sizeof here));
        cwd = here;
        std::string t = ::testing::TempDir() + "truenameXXXXXX";
        ASSERT_TRUE(mkdtemp(&t[0]));
        char real[PATH_MAX];
        // The temporary path may itself run through a link, as /tmp does on macOS. Resolving it
        // first lets the tests compare answers as plain strings.
        ASSERT_TRUE(realpath(t.c_str(), real));
        dir = real;
        ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
        ASSERT_EQ(symlink("sub", (dir + "/subdir").c_str()), 0);
        FILE *f = std::fopen((dir + "/sub/pond").c_str(), "w");
        ASSERT_TRUE(f);
        std::fclose(f);
    }
    void TearDown() override {
        // Going back comes before the removal, or the process would sit in a deleted folder and
        // the next SetUp's getcwd would fail.
        if (chdir(cwd.c_str()) != 0) {
        }
        const std::string rm = "rm -rf '" + dir + "'";
        if (std::system(rm.c_str()) != 0) {
        }
    }
    // The target is stored as given, so a relative one is resolved from dir, where the link lies,
    // not from the working directory.
    void link(const std::string &to, const std::string &at) {
        ASSERT_EQ(symlink(to.c_str(), (dir + "/" + at).c_str()), 0) << at;
    }
};

TEST_F(TrueName, EveryNameOfOneFileGivesOne) {
    link("sub/pond", "rel");
    link(dir + "/sub/pond", "abs");
    link("rel", "twice");
    // The link subdir is followed before the dots apply: subdir gives dir/sub, ".." gives dir, and
    // sub/pond follows.
    link("subdir/../sub/./pond", "dotted");
    const std::string pond = dir + "/sub/pond";
    for (const char *name :
         {"sub/pond", "./sub/pond", "subdir/pond", "rel", "abs", "twice", "dotted"}) {
        const std::string full = dir + "/" + name;
        EXPECT_EQ(truename(full.c_str()), pond) << name;
    }
    ASSERT_EQ(chdir((dir + "/sub").c_str()), 0);
    EXPECT_EQ(truename("pond"), pond);
    // From dir/sub this reaches dir/rel, whose target sub/pond counts from dir. Resolving it from
    // the working directory would look for sub/sub/pond.
    EXPECT_EQ(truename("../rel"), pond);
    EXPECT_EQ(truename("."), dir + "/sub");
}

// Only the last part of a name may be absent. Links before it are still resolved, so a target
// under subdir comes back under sub.
TEST_F(TrueName, ALinkToNothingYetNamesWhereItWillBe) {
    link("sub/new", "dangling");
    link("dangling", "todangling");
    link(dir + "/subdir/new2", "absdangling");
    EXPECT_EQ(truename((dir + "/dangling").c_str()), dir + "/sub/new");
    EXPECT_EQ(truename((dir + "/todangling").c_str()), dir + "/sub/new");
    EXPECT_EQ(truename((dir + "/absdangling").c_str()), dir + "/sub/new2");
    EXPECT_EQ(truename((dir + "/none").c_str()), dir + "/none");
}

TEST_F(TrueName, NoFolderOrALoopGivesNothing) {
    link("loop2", "loop1");
    link("loop1", "loop2");
    link("gone/pond", "nofolder");
    for (const char *name : {"loop1", "nofolder", "gone/pond"}) {
        // Cleared for each name, so a nonzero value afterwards was set during this pass and is not
        // left from the one before.
        errno = 0;
        EXPECT_EQ(truename((dir + "/" + name).c_str()), "") << name;
        EXPECT_NE(errno, 0) << name;
    }
    EXPECT_EQ(truename(""), "");
}

}  // namespace

}  // namespace quib
