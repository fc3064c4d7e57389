// The line of descent's rows, its pruning to the living pool's ancestors,
// and the file read back, and held to the pool's years, when a run goes on.
#include "app/descent.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/run.h"
#include "platform/filecheck.h"
#include "platform/savefile.h"

namespace quib {

static const char header[] = "id,ancestor_list,origin_time,destruction_time,score,slot\n";

// A taxon is replaced when its year is over, so a dead one's destruction
// is the year after its origin; the living have neither that nor a score.
static void writerow(FILE *f, int64_t id, int64_t ancestor, int32_t members, bool dead,
                     count score) {
    const long long origin = id / members;
    if (ancestor < 0)
        std::fprintf(f, "%lld,[],%lld,", (long long)id, origin);
    else
        std::fprintf(f, "%lld,[%lld],%lld,", (long long)id, (long long)ancestor, origin);
    if (dead)
        std::fprintf(f, "%lld,%lld,%d\n", origin + 1, (long long)score, int(id % members));
    else
        std::fprintf(f, ",,%d\n", int(id % members));
}

// A taxon that no living one descends from goes, and with it every
// ancestor left without descendants.
static void prune(std::map<int64_t, taxon> &tree, int64_t id) {
    for (auto at = tree.find(id); at != tree.end() && at->second.children == 0;) {
        const int64_t up = at->second.ancestor;
        tree.erase(at);
        at = tree.find(up);
        if (at != tree.end()) at->second.children--;
    }
}

void descentdrop(descent &d) {
    if (d.out) savecancel(d.out);
    d.out = nullptr;
}

// A new file that can't be written goes at once: what it holds of the
// disk is the pool's and the log's.
static void lost(descent &d) {
    d.error = errno ? errno : EIO;
    descentdrop(d);
}

void descentflush(descent &d) {
    if (d.out && std::fflush(savestream(d.out)) != 0) lost(d);
}

void descentyear(descent &d, const runstate &run) {
    const int32_t n = d.members, third = n / 3, lastones = n - third;
    const ranking *const r = run.world.genescore.get();
    std::vector<count> score(static_cast<size_t>(n), 0);
    std::vector<int32_t> parent(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; i++) {
        score[size_t(r[i].number)] = r[i].score;
        parent[size_t(i)] = i;
    }
    // As procreate copies: the best third over the worst, rank for rank.
    for (int32_t i = 0; i < third; i++) parent[size_t(r[lastones + i].number)] = r[i].number;
    const int64_t base = int64_t(d.year) * n;
    if (d.keep == 2) {
        FILE *f = d.out ? savestream(d.out) : nullptr;
        if (f && !d.error) {
            for (int32_t s = 0; s < n; s++)
                writerow(f, base + s, d.ancestors[size_t(s)], n, true, score[size_t(s)]);
            if (std::ferror(f)) lost(d);
        }
    } else {
        for (int32_t s = 0; s < n; s++) d.tree[base + s].score = score[size_t(s)];
        for (int32_t s = 0; s < n; s++) {
            taxon &t = d.tree[base + n + s];
            t.ancestor = base + parent[size_t(s)];
            d.tree[t.ancestor].children++;
        }
        for (int32_t s = 0; s < n; s++) prune(d.tree, base + s);
    }
    for (int32_t s = 0; s < n; s++) d.ancestors[size_t(s)] = base + parent[size_t(s)];
    d.year++;
}

namespace {

// One row as read: -1 for an empty field.
struct row {
    int64_t id, ancestor, origin, destruction, score, slot;
};

// Digits only, into v; false for anything else or a number too long.
bool number(const char *&s, int64_t &v) {
    v = -1;
    if (*s < '0' || *s > '9') return false;
    v = 0;
    for (int k = 0; *s >= '0' && *s <= '9'; s++, k++) {
        if (k == 18) return false;
        v = v * 10 + (*s - '0');
    }
    return true;
}

bool field(const char *&s, int64_t &v, bool mayempty, char end) {
    v = -1;
    if (!(mayempty && *s == end) && !number(s, v)) return false;
    return *s++ == end;
}

bool parserow(const char *s, row &r) {
    if (!field(s, r.id, false, ',') || *s++ != '[') return false;
    if (!field(s, r.ancestor, true, ']') || *s++ != ',') return false;
    return field(s, r.origin, false, ',') && field(s, r.destruction, true, ',') &&
           field(s, r.score, true, ',') && field(s, r.slot, false, '\n') && !*s;
}

// Whether r can be a row of a line of descent of n members read in id
// order after last: its id its year's and slot's, a dead one destroyed a
// year on with a score, an ancestor of the year before.
bool fits(const row &r, int64_t n, int64_t last) {
    if (r.slot >= n || r.id != r.origin * n + r.slot || r.id <= last) return false;
    const bool dead = r.destruction >= 0;
    if (dead != (r.score >= 0) || (dead && r.destruction != r.origin + 1)) return false;
    return r.ancestor < 0 || (r.origin > 0 && r.ancestor / n == r.origin - 1);
}

}  // namespace

// The file as a run saved it, gone on from: with keep 1 into the tree,
// with keep 2 its dead rows copied into the new file as they are.
static std::string readback(descent &d, FILE *in) {
    const int64_t n = d.members;
    const std::string notone = "Not a line of descent of " + std::to_string(n) + " members";
    char line[256];
    if (!std::fgets(line, sizeof line, in) || std::strcmp(line, header)) return notone;
    FILE *out = d.out ? savestream(d.out) : nullptr;
    int64_t last = -1, first = -1, dead = 0, living = 0, livingyear = -1;
    for (long long at = 2; std::fgets(line, sizeof line, in); at++) {
        row r;
        if (!parserow(line, r) || !fits(r, n, last))
            return notone + " (line " + std::to_string(at) + ")";
        if (first < 0) first = r.origin;
        // Roots only at the start, the living only at the end, all of one year.
        const bool root = r.ancestor < 0, alive = r.destruction < 0;
        if (root != (r.origin == first) || (living && !alive) ||
            (alive && living && r.origin != livingyear))
            return notone + " (line " + std::to_string(at) + ")";
        last = r.id;
        if (alive) {
            livingyear = r.origin;
            living++;
            d.ancestors[size_t(r.slot)] = r.ancestor;
        } else {
            dead++;
            if (out) std::fputs(line, out);
        }
        if (d.keep == 1) {
            taxon &t = d.tree[r.id];
            t.ancestor = r.ancestor;
            t.score = r.score;
            if (!root) {
                const auto up = d.tree.find(r.ancestor);
                if (up == d.tree.end()) return notone + " (line " + std::to_string(at) + ")";
                up->second.children++;
            }
        }
    }
    if (std::ferror(in)) return std::strerror(EIO);
    if (living != n) return notone + ": it holds no living pool";
    if (livingyear != d.year)
        return "Saved at year " + std::to_string(livingyear) + ", not at year " +
               std::to_string((long long)d.year);
    if (d.keep == 2 && dead != n * (livingyear - first)) return "Saved with -phy1, not -phy2";
    // Read whole, a file of every taxon keeps only the living's ancestors:
    // a descendant's id is above its ancestor's, so from the top down.
    std::vector<int64_t> past;
    for (const auto &t : d.tree)
        if (t.first < d.year * n) past.push_back(t.first);
    for (auto id = past.rbegin(); id != past.rend(); ++id) prune(d.tree, *id);
    return {};
}

std::string descentopen(descent &d, const char *genefile, int keep, int32_t members, count year,
                        bool resumed) {
    d.name = descentname(genefile);
    d.keep = keep;
    d.members = members;
    d.year = year;
    d.error = 0;
    d.tree.clear();
    d.ancestors.assign(size_t(members), -1);
    const char *why = nullptr;
    if (keep == 2) {
        d.out = savebegin(d.name.c_str(), &why);
        if (!d.out) return "Error opening phylogeny " + d.name + ": " + why + ".";
        std::fputs(header, savestream(d.out));
    } else if (!savecheck(d.name.c_str(), &why)) {
        return "Error opening phylogeny " + d.name + ": " + why + ".";
    }
    if (resumed && !missing(d.name.c_str())) {
        FILE *in = openregular(d.name.c_str(), &why);
        if (!in) {
            descentdrop(d);
            return "Error opening phylogeny " + d.name + ": " + why + ".";
        }
        const std::string reason = readback(d, in);
        std::fclose(in);
        if (!reason.empty()) {
            descentdrop(d);
            return d.name + ": " + reason;
        }
        return {};
    }
    // The pool as read is the roots.
    if (keep == 1)
        for (int32_t s = 0; s < members; s++) d.tree[int64_t(year) * members + s];
    return {};
}

bool descentsave(descent &d, std::string *why) {
    const char *fault = nullptr;
    if (d.error) {
        *why = std::strerror(d.error);
        return false;
    }
    savefile *f = d.out;
    d.out = nullptr;
    if (!f && !(f = savebegin(d.name.c_str(), &fault))) {
        *why = fault;
        return false;
    }
    FILE *out = savestream(f);
    const int64_t n = d.members, living = int64_t(d.year) * n;
    if (d.keep == 2) {
        for (int64_t s = 0; s < n; s++)
            writerow(out, living + s, d.ancestors[size_t(s)], d.members, false, 0);
    } else {
        std::fputs(header, out);
        for (const auto &[id, t] : d.tree)
            writerow(out, id, t.ancestor, d.members, id < living, t.score);
    }
    if (std::ferror(out)) {
        *why = std::strerror(errno ? errno : EIO);
        savecancel(f);
        return false;
    }
    if (!savecommit(f, &fault)) {
        *why = fault;
        return false;
    }
    return true;
}

}  // namespace quib
