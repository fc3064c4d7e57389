// The run log as quibtty and quibgfx append it: runs, each with the options
// it was started with and its years, read a piece at a time so that a log
// of millions of lines takes no more memory than its chart. A run quibrun
// resumed goes on in the run it joins. The sweeps' scripts read its lines
// by the same rules (scripts/quiblog.py); a test holds the two readers to
// each other on a log quibrun wrote.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "plot/bins.h"
#include "plot/thin.h"

namespace quib::plot {

struct logyear {
    long long year, top, avg, perc;
};

// What is kept of a log: the chart's pixel columns bound the points of a
// series, and only so many runs and so many line numbers are kept.
struct loglimits {
    std::size_t columns = 840;  // each series thinned to fit them (thinner)
    std::size_t runs = 200;     // runs kept; the rest are counted
    std::size_t skipped = 20;   // skipped line numbers kept
    std::size_t joins = 100;    // the years resumed runs joined at, kept a run
    // A longer line is cut there (but not inside a header's words before
    // its options): a header keeps the start of its options, any other
    // line is skipped.
    std::size_t linelength = 65536;
};

struct logrun {
    explicit logrun(std::size_t columns)
        : top(columns),
          avg(columns),
          perc(columns),
          topbins(2 * columns),
          avgbins(2 * columns),
          percbins(2 * columns) {}
    bool hasheader = false;  // false: year lines that no header line announced
    std::string options;     // the header after "options:" and its blank, as written
    // The year a resumed run's header names when there was no run before
    // it to join (the start of the log lost, or years past that one); -1.
    long long resumedat = -1;
    std::size_t joincount = 0;     // resumed runs that joined this one
    std::vector<long long> joins;  // the years they went on at, the first limits.joins
    std::size_t firstline = 0;     // the header, or the first year line if there is none
    std::size_t years = 0;         // year lines
    long long firstyear = 0, lastyear = 0;
    long long maxscore = 0, maxperc = 0;  // the largest top or avg, and perc, at least 0
    thinner top, avg, perc;               // the series, (year, value)
    // Their means, two bins or more a column, once there are more years than
    // columns; empty before (the series hold every year then).
    binner topbins, avgbins, percbins;
};

struct runlog {
    std::vector<logrun> runs;          // the first limits.runs runs
    std::size_t runcount = 0;          // all runs, kept or not
    std::size_t years = 0;             // the year lines of all runs
    std::size_t leftoutline = 0;       // where the first run that was not kept starts
    std::vector<std::size_t> skipped;  // the first lines (counted from 1) that are no log lines
    std::size_t skippedcount = 0;      // all of them
};

// Blank lines are ignored. A year number that doesn't follow the one before
// starts a run without header: the header of that run was lost.
class logreader {
   public:
    explicit logreader(loglimits limits = {});
    void feed(std::string_view chunk);
    // Reads the last line if the text doesn't end in a newline.
    void finish();
    // Whether a line begins as a header or a year line does, whatever follows.
    bool looksalog() const { return sawlogline; }
    const runlog &log() const { return result; }

   private:
    void endline();
    void readline(std::string_view line);  // pending, cut or not
    loglimits limits;
    runlog result;
    std::string pending;  // the line so far, at most keep bytes
    // limits.linelength, or more: the start that tells a resumed run's
    // header, which is longer than the other header's words.
    std::size_t keep = 0;
    bool cut = false;  // the line is longer than limits.linelength
    std::size_t lineno = 0;
    bool sawlogline = false;
    bool runhasyears = false;  // the last run, kept or not, and its last year
    long long lastyear = 0;
};

// The whole text at once.
runlog parselog(std::string_view text, loglimits limits = {});

}  // namespace quib::plot
