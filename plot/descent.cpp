// Reading the line of descent's rows, a taxon's ancestor found by its id,
// and the common ancestry of each year's taxa found by walking their lines
// up together until they meet.
#include "plot/descent.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace quib::plot {

namespace {

const char header[] = "id,ancestor_list,origin_time,destruction_time,score,slot";

// Runs of years the depth is thinned to: each keeps its lowest and highest
// point, two to each of the chart's 840 pixel columns.
const std::size_t columns = 420;

struct row {
    long long id, ancestor, origin, score, slot;
    bool dead;
};

// Digits into v, or -1 for an empty field; false for anything else.
bool number(const char *&s, long long &v, bool mayempty) {
    v = -1;
    if (*s < '0' || *s > '9') return mayempty;
    v = 0;
    for (int k = 0; *s >= '0' && *s <= '9'; s++, k++) {
        if (k == 18) return false;
        v = v * 10 + (*s - '0');
    }
    return true;
}

bool parserow(const char *s, row &r) {
    long long destruction;
    if (!number(s, r.id, false) || *s++ != ',' || *s++ != '[') return false;
    if (!number(s, r.ancestor, true) || *s++ != ']' || *s++ != ',') return false;
    if (!number(s, r.origin, false) || *s++ != ',') return false;
    if (!number(s, destruction, true) || *s++ != ',') return false;
    if (!number(s, r.score, true) || *s++ != ',' || !number(s, r.slot, false)) return false;
    if (*s == '\r') s++;
    r.dead = destruction >= 0;
    return *s == '\n' || !*s;
}

}  // namespace

bool isdescent(std::FILE *f) {
    // Only a file read again from its start: a pipe's first line is the log's.
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    char line[sizeof header + 2];
    const bool is = std::fgets(line, sizeof line, f) &&
                    std::strncmp(line, header, sizeof header - 1) == 0 &&
                    (line[sizeof header - 1] == '\n' || line[sizeof header - 1] == '\r');
    std::rewind(f);
    return is;
}

bool readdescent(std::FILE *f, descentline &d, std::string &why) {
    std::vector<row> rows;
    char line[256];
    std::fgets(line, sizeof line, f);
    for (std::size_t at = 2; std::fgets(line, sizeof line, f); at++) {
        row r;
        if (!parserow(line, r)) {
            why = "line " + std::to_string(at) + " is not a taxon of a line of descent";
            return false;
        }
        rows.push_back(r);
    }
    if (std::ferror(f)) {
        why = "cannot be read";
        return false;
    }
    if (rows.empty()) {
        why = "holds no taxon, nothing to draw";
        return false;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const row &a, const row &b) {
        return a.origin < b.origin || (a.origin == b.origin && a.id < b.id);
    });
    // Each taxon's ancestor by its place, found by id.
    const std::size_t n = rows.size();
    std::vector<std::size_t> byid(n);
    std::iota(byid.begin(), byid.end(), std::size_t(0));
    std::sort(byid.begin(), byid.end(),
              [&](std::size_t a, std::size_t b) { return rows[a].id < rows[b].id; });
    std::vector<long long> up(n, -1);
    for (std::size_t i = 0; i < n; i++) {
        if (rows[i].ancestor < 0) continue;
        const auto at =
            std::lower_bound(byid.begin(), byid.end(), rows[i].ancestor,
                             [&](std::size_t k, long long id) { return rows[k].id < id; });
        if (at == byid.end() || rows[*at].id != rows[i].ancestor) {
            why = "the ancestor " + std::to_string(rows[i].ancestor) + " of taxon " +
                  std::to_string(rows[i].id) + " is not in the file";
            return false;
        }
        up[i] = static_cast<long long>(*at);
    }
    d = descentline{};
    d.taxa = n;
    d.first = rows.front().origin;
    d.last = rows.back().origin;
    for (const row &r : rows) d.living += !r.dead;
    d.whole = n == static_cast<std::size_t>(d.last - d.first + 1) * d.living;

    // The best of the last year with scores: the first of the highest, as
    // the ranking takes it.
    long long best = -1;
    for (std::size_t i = 0; i < n; i++) {
        if (rows[i].score < 0) continue;
        if (best < 0 || rows[i].origin > rows[std::size_t(best)].origin ||
            (rows[i].origin == rows[std::size_t(best)].origin &&
             rows[i].score > rows[std::size_t(best)].score))
            best = static_cast<long long>(i);
    }
    if (best >= 0) {
        d.bestyear = rows[std::size_t(best)].origin;
        for (long long i = best; i >= 0; i = up[std::size_t(i)]) {
            const row &r = rows[std::size_t(i)];
            const long long a = up[std::size_t(i)];
            d.line.push_back(
                {r.origin, r.score, r.slot, a >= 0 && rows[std::size_t(a)].slot != r.slot});
        }
        std::reverse(d.line.begin(), d.line.end());
    }

    // Each year's taxa walked up a year at a time, told apart by a stamp
    // per walk, until one is left or a root is reached first.
    thinner depth(columns);
    std::vector<std::size_t> stamp(n, 0), now, next;
    std::size_t walk = 0;
    for (std::size_t i = 0; i < n;) {
        const long long year = rows[i].origin;
        now.clear();
        for (; i < n && rows[i].origin == year; i++) now.push_back(i);
        long long back = 0;
        while (now.size() > 1) {
            walk++;
            next.clear();
            bool root = false;
            for (std::size_t k : now) {
                const long long a = up[k];
                if (a < 0) {
                    root = true;
                    break;
                }
                if (stamp[std::size_t(a)] != walk) {
                    stamp[std::size_t(a)] = walk;
                    next.push_back(std::size_t(a));
                }
            }
            if (root) {
                back = -1;
                break;
            }
            now.swap(next);
            back++;
        }
        depth.add({year, back});
        d.depthyears++;
    }
    d.depth = depth.points();
    return true;
}

}  // namespace quib::plot
