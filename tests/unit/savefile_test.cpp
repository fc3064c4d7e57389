// The save looks at the name again when it puts the new file in place: a
// link planted in a shared folder after the save began is judged then, as
// the start check judges one, and the link itself is never replaced.
#include "platform/savefile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/files.h"

namespace quib {

namespace {

namespace fs = std::filesystem;

void spit(const std::string &p, const std::string &text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}

struct SaveFile : ::testing::Test {
    std::string dir;
    void SetUp() override {
        std::string t = ::testing::TempDir() + "savefileXXXXXX";
        ASSERT_TRUE(mkdtemp(&t[0]));
        dir = t + "/";
        ASSERT_EQ(mkdir((dir + "shared").c_str(), 0777), 0);
        ASSERT_EQ(chmod((dir + "shared").c_str(), 01777), 0);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::set<std::string> entries(const std::string &sub) const {
        std::set<std::string> s;
        for (const auto &e : fs::directory_iterator(dir + sub)) s.insert(e.path().filename());
        return s;
    }
};

TEST_F(SaveFile, ALinkPlantedAfterTheSaveBeganIsJudgedAtTheRename) {
    struct Case {
        uid_t owner;
        const char *why;  // null: followed
    } cases[] = {
        {geteuid(), nullptr},
        {4242, "Refusing a link owned by another user"},  // neither ours nor the folder's
    };
    for (const Case &c : cases) {
        if (c.owner != geteuid() && geteuid() != 0) continue;  // only root plants another's
        const std::string pond = dir + "shared/pond", notes = dir + "notes.txt";
        spit(notes, "notes\n");
        const char *why = nullptr;
        savefile *s = savebegin(pond.c_str(), &why);
        ASSERT_TRUE(s) << why;
        std::fputs("12 34\n", savestream(s));
        ASSERT_EQ(symlink(notes.c_str(), pond.c_str()), 0);
        ASSERT_EQ(lchown(pond.c_str(), c.owner, c.owner), 0);
        why = nullptr;
        const bool ok = savecommit(s, &why);
        EXPECT_EQ(ok, !c.why) << c.owner;
        EXPECT_STREQ(why, ok ? nullptr : c.why) << c.owner;
        EXPECT_EQ(slurp(notes), ok ? "12 34\n" : "notes\n") << c.owner;
        EXPECT_TRUE(fs::is_symlink(pond)) << c.owner;
        EXPECT_EQ(entries("shared"), std::set<std::string>{"pond"}) << "no temporary file left";
        fs::remove(pond);
    }
}

}  // namespace

}  // namespace quib
