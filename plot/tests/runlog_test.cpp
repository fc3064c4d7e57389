// The run log parser on a table of logs, as the programs write them and
// damaged in the ways files get damaged, resumed runs joined to the runs
// they go on; the same read in pieces; what it keeps of logs too long to
// keep whole.
#include "plot/runlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace quib::plot {

// A run as its year rows, which the reader keeps whole while they are few.
struct run {
    bool hasheader;
    std::string options;
    std::size_t firstline;
    std::vector<logyear> years;
    std::vector<long long> joins = {};
    long long resumedat = -1;
};

bool operator==(const logyear &a, const logyear &b) {
    return a.year == b.year && a.top == b.top && a.avg == b.avg && a.perc == b.perc;
}
bool operator==(const run &a, const run &b) {
    return a.hasheader == b.hasheader && a.options == b.options && a.firstline == b.firstline &&
           a.years == b.years && a.joins == b.joins && a.resumedat == b.resumedat;
}
std::ostream &operator<<(std::ostream &o, const run &r) {
    o << (r.hasheader ? "header" : "no header") << " at line " << r.firstline << ", options '"
      << r.options << "', years";
    for (const logyear &y : r.years)
        o << " " << y.year << ":" << y.top << "/" << y.avg << "/" << y.perc;
    o << ", joins";
    for (long long j : r.joins) o << " " << j;
    return o << ", resumed at " << r.resumedat;
}

namespace {

using namespace std::string_literals;

// The rows of an unthinned run, its three series side by side; its counts
// and ranges checked against them.
run rows(const logrun &r) {
    run out{r.hasheader, r.options, r.firstline, {}, r.joins, r.resumedat};
    EXPECT_EQ(r.joincount, r.joins.size());
    std::vector<point> top = r.top.points(), avg = r.avg.points(), perc = r.perc.points();
    EXPECT_EQ(top.size(), r.years);
    EXPECT_EQ(avg.size(), r.years);
    EXPECT_EQ(perc.size(), r.years);
    long long maxscore = 0, maxperc = 0;
    for (std::size_t i = 0; i < std::min({top.size(), avg.size(), perc.size()}); i++) {
        EXPECT_EQ(top[i].x, avg[i].x);
        EXPECT_EQ(top[i].x, perc[i].x);
        out.years.push_back({top[i].x, top[i].y, avg[i].y, perc[i].y});
        maxscore = std::max({maxscore, top[i].y, avg[i].y});
        maxperc = std::max(maxperc, perc[i].y);
    }
    if (!out.years.empty()) {
        EXPECT_EQ(r.firstyear, out.years.front().year);
        EXPECT_EQ(r.lastyear, out.years.back().year);
    }
    EXPECT_EQ(r.maxscore, maxscore);
    EXPECT_EQ(r.maxperc, maxperc);
    return out;
}

std::vector<run> rows(const runlog &log) {
    std::vector<run> out;
    std::size_t years = 0;
    for (const logrun &r : log.runs) {
        out.push_back(rows(r));
        years += r.years;
    }
    EXPECT_EQ(log.runcount, log.runs.size());
    EXPECT_EQ(log.years, years);
    EXPECT_EQ(log.skippedcount, log.skipped.size());
    return out;
}

struct logcase {
    const char *name;
    std::string text;
    std::vector<run> runs;
    std::vector<std::size_t> skipped;
};

const logcase cases[] = {
    {"two runs appended",
     "new run, options: -rnd1 -pau0\n"
     "year 0    top 24   avg 1    perc 1  \n"
     "year 1    top 25   avg 3    perc 2  \n"
     "new run, options: -rnd2 mypool\n"
     "year 0    top 19   avg 2    perc 1  \n",
     {{true, "-rnd1 -pau0", 1, {{0, 24, 1, 1}, {1, 25, 3, 2}}},
      {true, "-rnd2 mypool", 4, {{0, 19, 2, 1}}}},
     {}},
    {"CRLF endings",
     "new run, options: -x40\r\n"
     "year 0    top 24   avg 1    perc 1  \r\n"
     "year 1    top 25   avg 3    perc 2  \r\n",
     {{true, "-x40", 1, {{0, 24, 1, 1}, {1, 25, 3, 2}}}},
     {}},
    {"wide numbers take more room, values above 32767",
     "new run, options:\n"
     "year 12345 top 118  avg 80   perc 79 \n"
     "year 12346 top 40000 avg 32768 perc 1234\n"
     "year 12347 top 999999999999999 avg 0    perc 0  \n"
     "year 12348 top 1000000000000000 avg 0    perc 0  \n",
     {{true,
       "",
       1,
       {{12345, 118, 80, 79}, {12346, 40000, 32768, 1234}, {12347, 999999999999999, 0, 0}}}},
     {5}},
    {"junk lines are skipped by number",
     "new run, options: -g30\n"
     "hello\n"
     "year 0    top 24   avg 1    perc 1  \n"
     "year 1    top x    avg 3    perc 2  \n"
     "year 2    top 25   avg 3\n"
     "year 3    top 25   avg 3    perc 2   more\n"
     "year -4   top 25   avg 3    perc 2  \n"
     "year5     top 25   avg 3    perc 2  \n"
     " year 6   top 25   avg 3    perc 2  \n"
     "new run options: -g30\n"
     "year 7    top 26   avg 4    perc 3  \n",
     {{true, "-g30", 1, {{0, 24, 1, 1}, {7, 26, 4, 3}}}},
     {2, 4, 5, 6, 7, 8, 9, 10}},
    {"year lines before any header",
     "year 5    top 24   avg 1    perc 1  \n"
     "year 6    top 25   avg 3    perc 2  \n"
     "new run, options: -rnd3\n"
     "year 0    top 9    avg 1    perc 1  \n",
     {{false, "", 1, {{5, 24, 1, 1}, {6, 25, 3, 2}}}, {true, "-rnd3", 3, {{0, 9, 1, 1}}}},
     {}},
    {"garbage after a header stays in the options",
     "new run, options: -rnd1\n"
     "year 0    top 24   avg 1    perc 1  \n"
     "year 1    top 25   avg 3    perc 2  \n"
     "new run, options: -rnd2 and then garbage\x01 written over it\n"
     "year 0    top 5    avg 1    perc 1  \n",
     {{true, "-rnd1", 1, {{0, 24, 1, 1}, {1, 25, 3, 2}}},
      {true, "-rnd2 and then garbage\x01 written over it", 4, {{0, 5, 1, 1}}}},
     {}},
    {"the header lost to junk",
     "new run, options: -rnd1\n"
     "year 0    top 24   avg 1    perc 1  \n"
     "year 1    top 25   avg 3    perc 2  \n"
     "new run, opt\x00\x00\x00\n"
     "year 0    top 5    avg 1    perc 1  \n"
     "year 1    top 6    avg 1    perc 1  \n"
     "year 1    top 7    avg 1    perc 1  \n"s,
     {{true, "-rnd1", 1, {{0, 24, 1, 1}, {1, 25, 3, 2}}},
      {false, "", 5, {{0, 5, 1, 1}, {1, 6, 1, 1}}},
      {false, "", 7, {{1, 7, 1, 1}}}},
     {4}},
    {"empty file", "", {}, {}},
    {"blank lines are no junk", "\n  \r\n\t\n", {}, {}},
    {"runs with no years",
     "new run, options: -h\n"
     "new run, options: -x85\n"
     "new run, options: -rnd4\n"
     "year 0    top 24   avg 1    perc 1  \n",
     {{true, "-h", 1, {}}, {true, "-x85", 2, {}}, {true, "-rnd4", 3, {{0, 24, 1, 1}}}},
     {}},
    {"options as typed: more blanks, quotes, & < >",
     "new run, options:  a  \"b & c\" <d> 'e'\n",
     {{true, " a  \"b & c\" <d> 'e'", 1, {}}},
     {}},
    {"last line cut short, no newline",
     "new run, options: -rnd1\n"
     "year 0    top 24   avg 1    perc 1  \n"
     "year 1    top 2",
     {{true, "-rnd1", 1, {{0, 24, 1, 1}}}},
     {3}},
    {"last line complete, no newline",
     "new run, options: -rnd1\r\n"
     "year 0    top 24   avg 1    perc 1",
     {{true, "-rnd1", 1, {{0, 24, 1, 1}}}},
     {}},
    {"header without newline", "new run, options: -rnd1", {{true, "-rnd1", 1, {}}}, {}},
    {"resumed runs go on in the run they join",
     "new run, options: -rnd1 -res1\n"
     "year 0    top 24   avg 1    perc 1  \n"
     "year 1    top 25   avg 3    perc 2  \n"
     "resumed run at year 2, options: -rnd1 -res1 -yrs9\n"
     "year 2    top 26   avg 4    perc 3  \n"
     "resumed run at year 3, options: -rnd1 -res1\r\n"
     "year 3    top 27   avg 5    perc 4  \n",
     {{true,
       "-rnd1 -res1",
       1,
       {{0, 24, 1, 1}, {1, 25, 3, 2}, {2, 26, 4, 3}, {3, 27, 5, 4}},
       {2, 3}}},
     {}},
    {"resumed before a year was done, or after year lines were lost",
     "new run, options: -res1\n"
     "resumed run at year 0, options: -res1\n"
     "year 0    top 24   avg 1    perc 1  \n"
     "resumed run at year 6, options: -res1\n"
     "year 6    top 25   avg 3    perc 2  \n",
     {{true, "-res1", 1, {{0, 24, 1, 1}, {6, 25, 3, 2}}, {0, 6}}},
     {}},
    // The run before went on past the state the resumed one took up (a
    // run killed before it saved), or there is none: a run of its own.
    {"resumed behind the years before it, or with no run before it",
     "resumed run at year 7, options: -rnd2\n"
     "year 7    top 24   avg 1    perc 1  \n"
     "year 8    top 25   avg 3    perc 2  \n"
     "resumed run at year 8, options:\n"
     "year 8    top 26   avg 4    perc 3  \n",
     {{true, "-rnd2", 1, {{7, 24, 1, 1}, {8, 25, 3, 2}}, {}, 7},
      {true, "", 4, {{8, 26, 4, 3}}, {}, 8}},
     {}},
    {"damaged resumed headers are skipped",
     "new run, options: -res1\n"
     "year 0    top 24   avg 1    perc 1  \n"
     "resumed run at year , options: -res1\n"
     "resumed run at year 1 options: -res1\n"
     "resumed run at year 1000000000000000, options: -res1\n"
     "resumed run at year 1\n"
     "year 1    top 25   avg 3    perc 2  \n",
     {{true, "-res1", 1, {{0, 24, 1, 1}, {1, 25, 3, 2}}}},
     {3, 4, 5, 6}},
};

TEST(ParseLog, TableOfLogs) {
    for (const logcase &c : cases) {
        SCOPED_TRACE(c.name);
        runlog log = parselog(c.text);
        EXPECT_EQ(rows(log), c.runs);
        EXPECT_EQ(log.skipped, c.skipped);
    }
}

// Read in pieces of any size, a log is read as it is whole: every case of
// the table one after another, cut every n bytes.
TEST(ParseLog, PiecesOfAnySize) {
    std::string text;
    for (const logcase &c : cases) text += c.text + "\n";
    const std::vector<run> whole = rows(parselog(text));
    ASSERT_GT(whole.size(), 10u);
    for (std::size_t n = 1; n < 70; n++) {
        SCOPED_TRACE(n);
        logreader r;
        for (std::size_t at = 0; at < text.size(); at += n)
            r.feed(std::string_view(text).substr(at, n));
        r.finish();
        EXPECT_EQ(rows(r.log()), whole);
        EXPECT_EQ(r.log().skipped, parselog(text).skipped);
    }
}

// A long real-shaped log: every line read, none skipped, runs kept apart.
TEST(ParseLog, ThousandsOfYears) {
    std::string text;
    char line[80];
    for (int run = 0; run < 3; run++) {
        text += "new run, options: -rnd" + std::to_string(run) + "\n";
        for (int y = 0; y < 5000; y++) {
            std::snprintf(line, sizeof line, "year %-4d top %-4d avg %-4d perc %-3d\n", y,
                          y * 7 % 1000, y % 100, y % 150);
            text += line;
        }
    }
    runlog log = parselog(text);
    ASSERT_EQ(log.runs.size(), 3u);
    EXPECT_EQ(log.runcount, 3u);
    EXPECT_EQ(log.years, 15000u);
    EXPECT_EQ(log.skippedcount, 0u);
    for (const logrun &r : log.runs) {
        EXPECT_EQ(r.years, 5000u);
        EXPECT_EQ(r.firstyear, 0);
        EXPECT_EQ(r.lastyear, 4999);
        EXPECT_EQ(r.maxscore, 999);
        EXPECT_EQ(r.maxperc, 149);
        // Thinned to the chart's columns, the last year kept.
        std::vector<point> top = r.top.points(), perc = r.perc.points();
        EXPECT_LE(top.size(), 2 * loglimits{}.columns + 2);
        EXPECT_LT(top.size(), 5000u);
        EXPECT_EQ(top.back().x, 4999);
        EXPECT_EQ(top.back().y, 4999 * 7 % 1000);
        EXPECT_EQ(perc.back().y, 4999 % 150);
    }
    EXPECT_EQ(log.runs[2].firstline, 2u * 5001 + 1);
}

// Runs past the limit are counted, not kept; so are skipped lines; a line
// too long is cut, a header keeping the start of its options.
TEST(ParseLog, WhatIsKeptOfTooMuch) {
    loglimits small;
    small.runs = 2;
    small.skipped = 3;
    small.linelength = 40;
    const std::string longoptions(60, 'o');
    const std::string text =
        "new run, options: -rnd1\n"
        "year 0 top 1 avg 1 perc 1\n"
        "x\ny\n"
        "new run, options: " +
        longoptions +
        "\n"
        "year 0 top 1 avg 1 perc 1" +
        std::string(30, ' ') +
        "\n"
        "z\n"
        "year 1 top 5 avg 2 perc 1\n"
        "year 0 top 1 avg 1 perc 1\n"
        "new run, options: -rnd4\n"
        "year 0 top 1 avg 1 perc 1\n"
        "year 1 top 1 avg 1 perc 1\n"
        "w\n";
    runlog log = parselog(text, small);
    ASSERT_EQ(log.runs.size(), 2u);
    EXPECT_EQ(log.runs[1].options, longoptions.substr(0, 40 - 18));
    EXPECT_EQ(log.runs[1].years, 1u);
    EXPECT_EQ(log.runcount, 4u);
    EXPECT_EQ(log.years, 5u);
    EXPECT_EQ(log.leftoutline, 9u);
    EXPECT_EQ(log.skipped, (std::vector<std::size_t>{3, 4, 6}));
    EXPECT_EQ(log.skippedcount, 5u);

    // Never cut inside the words that tell a header.
    small.linelength = 5;
    logreader r(small);
    r.feed("new run, options: -rnd1\n");
    r.finish();
    EXPECT_TRUE(r.looksalog());
    ASSERT_EQ(r.log().runs.size(), 1u);
    EXPECT_TRUE(r.log().runs[0].hasheader);
    EXPECT_EQ(r.log().runs[0].options, "");

    // Nor inside a resumed run's, whose words are longer; the joins past
    // the limit are counted.
    small.joins = 2;
    for (const char *first : {"", "new run, options: -rnd1\n"}) {
        SCOPED_TRACE(first);
        logreader resumed(small);
        resumed.feed(std::string(first) + "resumed run at year 123456789012345, options: -rnd1\n");
        for (const char *more : {"resumed run at year 123456789012346, options: -rnd1\n",
                                 "resumed run at year 123456789012347, options: -rnd1\n"})
            resumed.feed(more);
        resumed.finish();
        EXPECT_TRUE(resumed.looksalog());
        ASSERT_EQ(resumed.log().runs.size(), 1u);
        const logrun &run = resumed.log().runs[0];
        EXPECT_EQ(run.options, "");
        if (*first) {
            EXPECT_EQ(run.joincount, 3u);
            EXPECT_EQ(run.joins, (std::vector<long long>{123456789012345, 123456789012346}));
        } else {
            EXPECT_EQ(run.resumedat, 123456789012345);
            EXPECT_EQ(run.joincount, 2u);
            EXPECT_EQ(run.joins, (std::vector<long long>{123456789012346, 123456789012347}));
        }
    }
}

// A run's bins begin once it has more years than columns, with every year
// the thinner held until then, and stand for each year once.
TEST(ParseLog, BinsOnceYearsOutnumberColumns) {
    loglimits limits;
    limits.columns = 10;
    for (long long years : {10, 11, 12, 25, 1000}) {
        SCOPED_TRACE(years);
        std::string text = "new run, options: -rnd1\n";
        for (long long y = 0; y < years; y++)
            text += "year " + std::to_string(y) + " top " + std::to_string(y * 3 % 7) +
                    " avg 1 perc 2\n";
        const runlog log = parselog(text, limits);
        const logrun &run = log.runs.at(0);
        const std::vector<bin> &bins = run.topbins.bins();
        if (years <= 10) {
            EXPECT_TRUE(bins.empty());
            continue;
        }
        ASSERT_FALSE(bins.empty());
        EXPECT_LE(bins.size(), 20u);
        long long next = 0;
        double sum = 0, want = 0;
        for (const bin &b : bins) {
            ASSERT_EQ(b.x0, next);
            next = b.x1 + 1;
            sum += b.sum;
        }
        for (long long y = 0; y < years; y++) want += static_cast<double>(y * 3 % 7);
        EXPECT_EQ(next, years);
        EXPECT_EQ(sum, want);
        EXPECT_EQ(
            run.percbins.bins().back().sum / static_cast<double>(run.percbins.bins().back().count),
            2);
    }
}

}  // namespace

}  // namespace quib::plot
