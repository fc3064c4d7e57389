// Reads the run log line by line into runs of thinned series.
#include "plot/runlog.h"

#include <algorithm>

namespace quib::plot {

namespace {

const std::string_view header = "new run, options:";
// A run quibrun resumed: "resumed run at year N, options:".
const std::string_view resumed = "resumed run at year ", resumedrest = ", options:";

// Numbers this long are no counts a run reaches; the limit keeps the axis
// arithmetic far from overflow and exact in double.
const std::size_t maxdigits = 15;

bool isblank(char c) { return c == ' ' || c == '\t'; }

std::size_t skipblanks(std::string_view &s) {
    std::size_t n = 0;
    while (n < s.size() && isblank(s[n])) n++;
    s.remove_prefix(n);
    return n;
}

// "name", one or more blanks, digits, then the end or a blank.
bool field(std::string_view &s, std::string_view name, long long &value) {
    if (s.substr(0, name.size()) != name) return false;
    s.remove_prefix(name.size());
    if (skipblanks(s) == 0) return false;
    std::size_t n = 0;
    value = 0;
    for (; n < s.size() && s[n] >= '0' && s[n] <= '9'; n++)
        if (n < maxdigits) value = value * 10 + (s[n] - '0');
    if (n == 0 || n > maxdigits) return false;
    s.remove_prefix(n);
    return s.empty() || isblank(s[0]);
}

bool yearline(std::string_view s, logyear &y) {
    bool ok = field(s, "year", y.year) && skipblanks(s) > 0 && field(s, "top", y.top) &&
              skipblanks(s) > 0 && field(s, "avg", y.avg) && skipblanks(s) > 0 &&
              field(s, "perc", y.perc);
    skipblanks(s);
    return ok && s.empty();
}

// Whether line is a resumed run's header, with the year it names and
// the line after "options:".
bool resumedheader(std::string_view line, long long &year, std::string_view &rest) {
    if (line.substr(0, resumed.size()) != resumed) return false;
    line.remove_prefix(resumed.size());
    std::size_t n = 0;
    year = 0;
    for (; n < line.size() && line[n] >= '0' && line[n] <= '9'; n++)
        if (n < maxdigits) year = year * 10 + (line[n] - '0');
    if (n == 0 || n > maxdigits) return false;
    line.remove_prefix(n);
    if (line.substr(0, resumedrest.size()) != resumedrest) return false;
    rest = line.substr(resumedrest.size());
    return true;
}

// The headers as the reader knows them, and "year" with the blank it needs.
bool logline(std::string_view line) {
    long long year;
    std::string_view rest;
    return line.substr(0, header.size()) == header || resumedheader(line, year, rest) ||
           (line.size() > 4 && line.substr(0, 4) == "year" && isblank(line[4]));
}

}  // namespace

logreader::logreader(loglimits given) : limits(given) {
    // A line cut short is still told by its beginning.
    limits.linelength = std::max(given.linelength, header.size());
    keep = std::max(limits.linelength, resumed.size() + maxdigits + resumedrest.size());
}

void logreader::feed(std::string_view chunk) {
    while (!chunk.empty()) {
        std::size_t end = chunk.find('\n');
        std::string_view piece = chunk.substr(0, end);
        chunk.remove_prefix(end == chunk.npos ? chunk.size() : end + 1);
        std::size_t room = keep - pending.size();
        if (piece.size() > room) cut = true;
        pending.append(piece.substr(0, room));
        if (end == std::string_view::npos) return;
        endline();
    }
}

void logreader::finish() {
    if (!pending.empty()) endline();
}

void logreader::endline() {
    if (pending.size() > limits.linelength) cut = true;
    readline(pending);
    pending.clear();
    cut = false;
}

void logreader::readline(std::string_view whole) {
    lineno++;
    if (!whole.empty() && whole.back() == '\r' && !cut) whole.remove_suffix(1);
    sawlogline |= logline(whole);
    std::string_view line = whole.substr(0, limits.linelength);

    std::string_view rest = line;
    skipblanks(rest);
    if (rest.empty() && !cut) return;
    const bool kept = result.runcount < limits.runs;
    long long at = -1;
    std::string_view options;
    const bool resumes = resumedheader(whole, at, options);
    // Its options as far as the line's length lets them.
    if (resumes) {
        const auto before = static_cast<std::size_t>(options.data() - whole.data());
        options = options.substr(0, limits.linelength - std::min(limits.linelength, before));
    }
    // Its years go on from the run before it: one series, the join marked.
    // Years of that run at or past the join (it went on after the state
    // the resumed run went on from) leave the resumed one a run of its own.
    if (resumes && result.runcount > 0 && (!runhasyears || lastyear < at)) {
        if (result.runs.size() == result.runcount) {
            logrun &run = result.runs.back();
            if (run.joincount++ < limits.joins) run.joins.push_back(at);
        }
        return;
    }
    if (resumes || line.substr(0, header.size()) == header) {
        result.runcount++;
        runhasyears = false;
        if (!kept) {
            if (!result.leftoutline) result.leftoutline = lineno;
            return;
        }
        logrun &run = result.runs.emplace_back(limits.columns);
        run.hasheader = true;
        if (!resumes) {
            line.remove_prefix(header.size());
            options = line;
        }
        if (!options.empty() && options[0] == ' ') options.remove_prefix(1);
        run.options = options;
        run.resumedat = at;
        run.firstline = lineno;
        return;
    }
    logyear y;
    if (cut || !yearline(line, y)) {
        if (result.skipped.size() < limits.skipped) result.skipped.push_back(lineno);
        result.skippedcount++;
        return;
    }
    if (result.runcount == 0 || (runhasyears && y.year <= lastyear)) {
        result.runcount++;
        if (kept) {
            result.runs.emplace_back(limits.columns).firstline = lineno;
        } else if (!result.leftoutline) {
            result.leftoutline = lineno;
        }
    }
    result.years++;
    if (result.runs.size() == result.runcount) {
        logrun &run = result.runs.back();
        if (run.years++ == 0) run.firstyear = y.year;
        run.lastyear = y.year;
        run.maxscore = std::max({run.maxscore, y.top, y.avg});
        run.maxperc = std::max(run.maxperc, y.perc);
        run.top.add({y.year, y.top});
        run.avg.add({y.year, y.avg});
        run.perc.add({y.year, y.perc});
        // The bins start once the run has more years than columns: until
        // then the thinner holds every year, and they begin with its points.
        if (run.years == limits.columns + 1) {
            for (point p : run.top.points()) run.topbins.add(p);
            for (point p : run.avg.points()) run.avgbins.add(p);
            for (point p : run.perc.points()) run.percbins.add(p);
        } else if (run.years > limits.columns) {
            run.topbins.add({y.year, y.top});
            run.avgbins.add({y.year, y.avg});
            run.percbins.add({y.year, y.perc});
        }
    }
    runhasyears = true;
    lastyear = y.year;
}

runlog parselog(std::string_view text, loglimits limits) {
    logreader r(limits);
    r.feed(text);
    r.finish();
    return r.log();
}

}  // namespace quib::plot
