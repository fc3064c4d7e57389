// Reads the run log line by line into runs of year rows.
#include "plot/runlog.h"

namespace quib::plot {

namespace {

const std::string_view header = "new run, options:";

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

}  // namespace

runlog parselog(std::string_view text) {
    runlog log;
    std::size_t lineno = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == text.npos ? text.size() : end + 1);
        lineno++;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::string_view rest = line;
        skipblanks(rest);
        if (rest.empty()) continue;
        if (line.substr(0, header.size()) == header) {
            logrun run;
            run.hasheader = true;
            line.remove_prefix(header.size());
            if (!line.empty() && line[0] == ' ') line.remove_prefix(1);
            run.options = line;
            run.firstline = lineno;
            log.runs.push_back(std::move(run));
            continue;
        }
        logyear y;
        if (!yearline(line, y)) {
            log.skipped.push_back(lineno);
            continue;
        }
        if (log.runs.empty() ||
            (!log.runs.back().years.empty() && y.year <= log.runs.back().years.back().year)) {
            logrun run;
            run.firstline = lineno;
            log.runs.push_back(std::move(run));
        }
        log.runs.back().years.push_back(y);
    }
    return log;
}

}  // namespace quib::plot
