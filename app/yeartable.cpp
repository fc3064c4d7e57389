// The year table's rows: the log's year line from the same figures, the
// scores' quartiles by nearest rank and the pool's mean pairwise distance.
#include "app/yeartable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/run.h"
#include "evolution/report.h"
#include "platform/filecheck.h"

namespace quib {

// The first failure ends the table, as it ends the log.
static void rowwritten(yeartable &t) { appended(t.file, t.error); }

bool openyears(yeartable &t, const char *genefile, const char **why) {
    t.name = yearsname(genefile);
    t.made = missing(t.name.c_str());
    bool unfinished = false;
    t.file = appendregular(t.name.c_str(), &unfinished, why);
    if (!t.file) return false;
    t.error = 0;
    // A row a full disk cut off is ended, so the next starts a line.
    if (unfinished) std::fputc('\n', t.file);
    // Where the append will write, the file's end, says whether it is empty.
    if (std::fseek(t.file, 0, SEEK_END) == 0 && std::ftell(t.file) == 0)
        std::fputs("year,top,avg,perc,min,q1,median,q3,max,diversity\n", t.file);
    rowwritten(t);
    if (!t.error) return true;
    *why = std::strerror(t.error);
    return false;
}

// The value of rank ceil(p * n) from 1 in ascending order: always a score
// a member made.
static count nearestrank(const std::vector<count> &up, int num, int den) {
    const size_t n = up.size();
    size_t rank = (n * size_t(num) + size_t(den) - 1) / size_t(den);
    if (rank < 1) rank = 1;
    return up[rank - 1];
}

// Per gene, the sum of |a - b| over pairs is that of the sorted values each
// weighted by how many lie below less how many above: n log n, not n^2.
double poolspread(const genom *pool, int32_t members) {
    if (members < 2) return 0;
    std::vector<int> v(static_cast<size_t>(members));
    double total = 0;
    for (int g = 0; g < genecount; g++) {
        for (int32_t i = 0; i < members; i++) v[size_t(i)] = pool[i].table[g];
        std::sort(v.begin(), v.end());
        for (int32_t i = 0; i < members; i++) total += double(v[size_t(i)]) * (2 * i - members + 1);
    }
    return total / (double(members) * (members - 1) / 2);
}

void yearrow(yeartable &t, const runstate &run) {
    if (!t.file) return;
    const settings &cfg = run.cfg;
    const worldstate &world = run.world;
    std::vector<count> up(static_cast<size_t>(cfg.poolsize));
    count sum = 0;
    for (int32_t i = 0; i < cfg.poolsize; i++) {
        up[size_t(i)] = world.genescore[i].score;
        sum += world.genescore[i].score;
    }
    std::sort(up.begin(), up.end());
    std::fprintf(t.file, "%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%.4f\n",
                 (long long)(world.year - 1), (long long)world.genescore[0].score,
                 (long long)averagescore(sum, cfg.poolsize),
                 (long long)percenteaten(sum, cfg.months, world.fieldsize), (long long)up.front(),
                 (long long)nearestrank(up, 1, 4), (long long)nearestrank(up, 1, 2),
                 (long long)nearestrank(up, 3, 4), (long long)up.back(),
                 poolspread(world.genepool, cfg.poolsize));
    rowwritten(t);
}

bool closeyears(yeartable &t, const char **why) {
    if (t.file && std::fclose(t.file) != 0 && !t.error) t.error = errno ? errno : EIO;
    t.file = nullptr;
    if (!t.error) return true;
    *why = std::strerror(t.error);
    t.error = 0;
    return false;
}

}  // namespace quib
