// The command line: matching switches, reading and range-checking values,
// the file name, the first error ending the parse, and the help text; what
// the parse hands back for the program to print, and a run after a refusal.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/profile.h"
#include "cli/version.h"
#include "core/run.h"
#include "core/settings.h"
#include "evolution/year.h"
#include "standins/recording.h"

namespace quib {

namespace {

// What one parse handed back: the status the program ends with (-1: every
// argument taken) and what it prints on each stream.
struct Outcome {
    int status;
    std::string out, err;
};

struct OptionsTest : ::testing::Test {
    std::vector<std::string> args;  // genefile points into these
    settings s;                     // what the last parse made of quibtty's defaults

    void SetUp() override { resetworld(); }

    Outcome parse(std::vector<std::string> a) {
        s = profile.defaults;
        args = std::move(a);
        args.insert(args.begin(), "quibtty");
        std::vector<char *> argv;
        for (std::string &arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const parseoutcome o = dooptions(s, int(args.size()), argv.data(), profile.options);
        // The parser itself prints nothing: the program does.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        switch (o.how) {
            case parseoutcome::read:
                EXPECT_EQ(o.text, "");
                return {-1, "", ""};
            case parseoutcome::shown:
                return {o.status(), o.text, ""};
            case parseoutcome::refused:
                break;
        }
        return {o.status(), "", o.text};
    }
};

// Every setting the parser may write, with the range a run relies on.
struct Row {
    const char *swi;
    setting settings::*var;
    long lo, hi;
};
const Row rows[] = {
    {"d", &settings::begindist, 1, 256},       {"x", &settings::xsize, 1, 32767},
    {"y", &settings::ysize, 1, 32767},         {"mon", &settings::months, 1, 32767},
    {"day", &settings::tijdfactor, 1, 32767},  {"g", &settings::poolsize, 3, 32767},
    {"ms", &settings::mutafactor, 1, 100},     {"rnd", &settings::seed, 0, 32767},
    {"sx", &settings::scrxdimen, 1, 32767},    {"sy", &settings::scrydimen, 1, 32767},
    {"sle", &settings::musleeptime, 0, 32767}, {"pau", &settings::sleeptime, 0, 60},
    {"log", &settings::makelog, 0, 1},         {"e0", &settings::acemote0, 0, 1},
    {"e1", &settings::acemote1, 0, 1},         {"cof", &settings::ackoffie, 0, 1},
    {"MTV", &settings::acMTV, 0, 1},           {"h0", &settings::htresh0, 0, 1000},
    {"h1", &settings::htresh1, 0, 1000},
};

std::vector<setting> snapshot(const settings &s) {
    std::vector<setting> v;
    for (const Row &r : rows) v.push_back(s.*r.var);
    return v;
}

TEST_F(OptionsTest, AcceptedValuesLandInTheirSetting) {
    struct Case {
        std::vector<std::string> args;
        setting settings::*var;
        setting value;
    } cases[] = {
        {{"-day5"}, &settings::tijdfactor, 5},
        {{"-day5"}, &settings::begindist, 10},  // -day is not -d
        {{"-d5"}, &settings::begindist, 5},
        {{"-x80abc"}, &settings::xsize, 80},
        {{"-x+80"}, &settings::xsize, 80},
        {{"-x 40"}, &settings::xsize, 40},  // one argument: leading white space skipped
        {{"-x\t40"}, &settings::xsize, 40},
        {{"-x0040"}, &settings::xsize, 40},
        {{"-ms100"}, &settings::mutafactor, 100},
        {{"-ms1"}, &settings::mutafactor, 1},
        {{"-g3"}, &settings::poolsize, 3},
        {{"-d256"}, &settings::begindist, 256},
        {{"-h05"}, &settings::htresh0, 5},
        {{"-h11000"}, &settings::htresh1, 1000},
        {{"-rnd0"}, &settings::seed, 0},
        {{"-rnd32767"}, &settings::seed, 32767},
        {{"-sle32767"}, &settings::musleeptime, 32767},
        {{"-pau0"}, &settings::sleeptime, 0},
        {{"-pau60"}, &settings::sleeptime, 60},
        {{"-log0"}, &settings::makelog, 0},
        {{"-MTV0"}, &settings::acMTV, 0},
        {{"-cof0"}, &settings::ackoffie, 0},
        {{"-e10"}, &settings::acemote1, 0},
        {{"-sx40"}, &settings::scrxdimen, 40},
        {{"-sy12"}, &settings::scrydimen, 12},
        {{"-mon4"}, &settings::months, 4},
        {{"-x40", "-x60"}, &settings::xsize, 60},  // the later value wins
        {{"-d5", "-day7", "-d2"}, &settings::begindist, 2},
    };
    for (const Case &c : cases) {
        const Outcome o = parse(c.args);
        EXPECT_EQ(o.status, -1) << c.args[0];
        EXPECT_EQ(o.err, "") << c.args[0];
        EXPECT_EQ(s.*c.var, c.value) << c.args[0];
    }
}

TEST_F(OptionsTest, ErrorsGiveTheirMessageAndStatusOne) {
    struct Case {
        std::vector<std::string> args;
        const char *err;
    } cases[] = {
        {{"-da5"}, " Option d: `a5' is not an integer\n"},
        {{"-x"}, " Option x: need an integer\n"},
        {{"-x", "80"}, " Option x: need an integer\n"},
        {{"-day"}, " Option day: need an integer\n"},
        {{"-xabc"}, " Option x: `abc' is not an integer\n"},
        {{"-x+"}, " Option x: `+' is not an integer\n"},
        {{"-x+-5"}, " Option x: `+-5' is not an integer\n"},
        {{"-x "}, " Option x: ` ' is not an integer\n"},
        {{"-x-5"}, " Value too low in option -x-5\n"},
        {{"-x0"}, " Value too low in option -x0\n"},
        {{"-ms101"}, " Value too high in option -ms101\n"},
        {{"-ms0"}, " Value too low in option -ms0\n"},
        {{"-g2"}, " Value too low in option -g2\n"},
        {{"-d0"}, " Value too low in option -d0\n"},
        {{"-d257"}, " Value too high in option -d257\n"},
        {{"-rnd-1"}, " Value too low in option -rnd-1\n"},
        {{"-pau61"}, " Value too high in option -pau61\n"},
        {{"-log2"}, " Value too high in option -log2\n"},
        {{"-h11001"}, " Value too high in option -h11001\n"},
        {{"-h0"}, " Option h0: need an integer\n"},
        {{"-help"}, " Unknown option -help\n"},
        {{"-H"}, " Unknown option -H\n"},
        {{"-??"}, " Unknown option -??\n"},
        {{"-"}, " Unknown option -\n"},
        {{"-mtv1"}, " Unknown option -mtv1\n"},  // switches are case-sensitive
        {{"-el4"}, " Unknown option -el4\n"},    // quibtty has no cell size
        {{"-x99999"}, " Value too high in option -x99999\n"},
        {{"-x-99999"}, " Value too low in option -x-99999\n"},
        {{"-sle40000"}, " Value too high in option -sle40000\n"},
        {{"-rnd32768"}, " Value too high in option -rnd32768\n"},
        {{"-x65537"}, " Value too high in option -x65537\n"},            // 1 if wrapped to 16 bits
        {{"-x4294967376"}, " Value too high in option -x4294967376\n"},  // 80 if wrapped to 32
        {{"-x99999999999999999999999"}, " Value too high in option -x99999999999999999999999\n"},
        {{"-ms-65535"}, " Value too low in option -ms-65535\n"},
        {{"a", "b"}, " Need only one Filename.\n"},
        {{"a", "-x40", "b"}, " Need only one Filename.\n"},
        {{"-x40", "-q", "-y60"}, " Unknown option -q\n"},
        {{"-ms101", "-q"}, " Value too high in option -ms101\n"},
        {{"-q", "-h"}, " Unknown option -q\n"},
        {{"a", "b", "-q"}, " Need only one Filename.\n"},
    };
    for (const Case &c : cases) {
        const Outcome o = parse(c.args);
        EXPECT_EQ(o.status, 1) << c.args[0];
        EXPECT_EQ(o.err, c.err) << c.args[0];
        EXPECT_EQ(o.out, "") << c.args[0];
    }
}

TEST_F(OptionsTest, FirstErrorEndsTheParse) {
    parse({"-x40", "-q", "-y60"});
    EXPECT_EQ(s.xsize, 40);  // applied before the error
    EXPECT_EQ(s.ysize, 30);  // never looked at
    parse({"-ms101", "-ms5"});
    EXPECT_EQ(s.mutafactor, 8);
}

TEST_F(OptionsTest, FileName) {
    parse({});
    EXPECT_STREQ(s.genefile, "genepool");
    parse({"-x40", "my.pool", "-y60"});
    EXPECT_STREQ(s.genefile, "my.pool");
    EXPECT_EQ(s.xsize, 40);
    EXPECT_EQ(s.ysize, 60);
}

// Every switch against values around and far beyond the 16-bit limits:
// an accepted value is the number typed, lies in its row's range and
// touches no other setting; a refused one changes nothing.
TEST_F(OptionsTest, NoSettingEverLeavesItsRange) {
    std::vector<std::string> values = {
        "",
        "0",
        "1",
        "-1",
        "2",
        "3",
        "60",
        "61",
        "100",
        "101",
        "256",
        "257",
        "1000",
        "1001",
        "32767",
        "32768",
        "-32768",
        "-32769",
        "65535",
        "65536",
        "65537",
        "4294967297",
        "-4294967295",
        "99999999999999999999",
        "-99999999999999999999",
        "+7",
        " 7",
        "7x",
        "x7",
        "--7",
        "+-7",
        "0x10",
        "00000000000000000000012",
    };
    uint32_t seed = 1;
    for (int i = 0; i < 200; i++) {  // long and short digit strings, either sign
        std::string v = i % 3 == 0 ? "-" : i % 3 == 1 ? "+" : "";
        seed = seed * 1103515245 + 12345;
        const int digits = 1 + int(seed >> 16) % 24;
        for (int k = 0; k < digits; k++) {
            seed = seed * 1103515245 + 12345;
            v += char('0' + (seed >> 16) % 10);
        }
        values.push_back(v);
    }
    for (const Row &r : rows)
        for (const std::string &v : values) {
            const std::vector<setting> before = snapshot(profile.defaults);
            const std::string arg = std::string("-") + r.swi + v;
            const Outcome o = parse({arg});
            char *end;
            errno = 0;
            const long long n = std::strtoll(v.c_str(), &end, 10);
            const bool number = end != v.c_str();
            std::vector<setting> after = snapshot(s);
            if (number && n >= r.lo && n <= r.hi) {
                ASSERT_EQ(o.status, -1) << arg;
                ASSERT_EQ(s.*r.var, n) << arg;
                after[size_t(&r - rows)] = before[size_t(&r - rows)];
                ASSERT_EQ(after, before) << arg;
            } else {
                ASSERT_EQ(o.status, 1) << arg;
                ASSERT_EQ(after, before) << arg;
                if (number) {
                    ASSERT_EQ(o.err, std::string(" Value too ") + (n < r.lo ? "low" : "high") +
                                         " in option " + arg + "\n");
                }
            }
        }
}

const char defaulthelp[] =
    "Usage: quibtty [options] [filename]\n"
    "---Options---                      (default in brackets)\n"
    "Playfield\n"
    " -d   : Initial distance between snails (10).\n"
    " -x   : X dimension of playfield (must be multiple of -d) (80).\n"
    " -y   : Y dimension of playfield (must be multiple of -d) (30).\n"
    " -mon : Number of months in a year (1).\n"
    " -day : Month has -day * -d * -d days (3).\n"
    "Evolution\n"
    " -g   : Gene pool size (24).\n"
    " -ms  : Mutation speed (8).\n"
    " -rnd : Random number seed.\n"
    "Presentation\n"
    " -sx  : X dimension of screen.\n"
    " -sy  : Y dimension of screen.\n"
    " -sle : 1/100 seconds to sleep between screen updates (0).\n"
    " -pau : Seconds to pause between years (2).\n"
    " -log : Make a .log file (1).\n"
    "Snail brain\n"
    " -e0  : Activate emotion 0 (1).\n"
    " -e1  : Activate emotion 1 (1).\n"
    " -cof : Activate coffee (1).\n"
    " -MTV : Activate MTV (1).\n"
    " -h0  : Hunger treshhold 0 (4).\n"
    " -h1  : Hunger treshhold 1 (10).\n"
    " -h or -? for help\n";

TEST_F(OptionsTest, HelpShowsTheDefaults) {
    for (const char *h : {"-h", "-?"}) {
        const Outcome o = parse({h});
        EXPECT_EQ(o.status, 0) << h;
        EXPECT_EQ(o.out, defaulthelp) << h;
        EXPECT_EQ(o.err, "") << h;
    }
}

TEST_F(OptionsTest, HelpShowsValuesGivenBeforeIt) {
    Outcome o = parse({"-x40", "-rnd7", "-h"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find(" -x   : X dimension of playfield (must be multiple of -d) (40).\n"),
              std::string::npos);
    EXPECT_NE(o.out.find(" -rnd : Random number seed (7).\n"), std::string::npos);

    o = parse({"-h", "-x40", "-q"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, defaulthelp);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(s.xsize, 80);
}

TEST_F(OptionsTest, HelpAfterAFileName) {
    const Outcome o = parse({"my.pool", "-h", "other"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, defaulthelp);
    EXPECT_EQ(o.err, "");
}

TEST_F(OptionsTest, HelpUsesTheProgramNameAsGiven) {
    const std::string out = helptext(profile.defaults, "./bin/quibtty", profile.options);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Usage: ./bin/quibtty [options] [filename]\n");
}

TEST_F(OptionsTest, VersionIsShownWithStatusZero) {
    const Outcome o = parse({"-x40", "--version", "-q"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, std::string(programname) + " " + programversion + "\n");
}

// A refused command line ends nothing: the same process parses the next
// one and plays its year on the display.
TEST_F(OptionsTest, ARunAfterARefusedOne) {
    EXPECT_EQ(parse({"-x40", "-ms101"}).err, " Value too high in option -ms101\n");
    ASSERT_EQ(parse({"-x40", "-y20", "-d10", "-g4", "-pau0", "-log0", "-rnd3"}).status, -1);
    cfg = s;
    ASSERT_FALSE(fieldinit(testrun));
    ASSERT_FALSE(initvars(testrun));
    seedrandom(testrun.random, uint16_t(cfg.seed));
    randompool(testrun);
    displaylog.clear();
    EXPECT_EQ(oneyear(testrun, testlog), 0);
    EXPECT_EQ(world.year, 1);
    EXPECT_EQ(logged("fieldtitles").size(), 1u);  // 8 snails: one round for 4 members
    EXPECT_EQ(logged("statprint").size(), 4u);
}

}  // namespace

}  // namespace quib
