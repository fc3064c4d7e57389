// Year cycle and selection.
#include "evolution/year.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/round.h"
#include "core/run.h"
#include "evolution/report.h"
#include "platform/bits.h"

namespace quib {

// The month's order: each member in turn takes a random free position,
// probing forward from a drawn one.
void drawmonthorder(runstate &run) {
    randomsource random = run.random;
    drawmonthorder(run.cfg.poolsize, random, run.world.playernumbers.get());
    run.random = random;
}

void drawmonthorder(int32_t poolsize, randomsource &random, int32_t *order) {
    const drawmod bypool(poolsize);
    if (poolsize <= 64) {
        // The free places as bits: the first at or after p, else the first.
        uint64_t vacant = ~uint64_t(0) >> (64 - poolsize);
        for (int32_t m = 0; m < poolsize; m++) {
            const int p = bypool.of(draw(random));
            const uint64_t ahead = vacant & (~uint64_t(0) << p);
            const int at = lowestbit(ahead ? ahead : vacant);
            vacant &= ~(uint64_t(1) << at);
            order[at] = m;
        }
        return;
    }
    // The same in words of 64 places, and above them a bit for each word
    // that has a free place: the walk over taken places, which grows with
    // the pool's square root as it fills, takes a few word reads.
    const size_t words = size_t(poolsize + 63) / 64, tops = (words + 63) / 64;
    std::vector<uint64_t> vacant(words, ~uint64_t(0)), open(tops, ~uint64_t(0));
    if (poolsize % 64) vacant[words - 1] = ~uint64_t(0) >> (64 - poolsize % 64);
    if (words % 64) open[tops - 1] = ~uint64_t(0) >> (64 - words % 64);
    // The first word at or after w with a free place; wraps to the start.
    auto wordfrom = [&](size_t w) {
        for (size_t t = w / 64, first = w % 64;; t = t + 1 == tops ? 0 : t + 1, first = 0) {
            const uint64_t ahead = open[t] & (~uint64_t(0) << first);
            if (ahead) return t * 64 + size_t(lowestbit(ahead));
        }
    };
    for (int32_t m = 0; m < poolsize; m++) {
        const size_t p = size_t(bypool.of(draw(random))), w = p / 64;
        const uint64_t ahead = vacant[w] & (~uint64_t(0) << (p % 64));
        size_t at;
        if (ahead) {
            at = w * 64 + size_t(lowestbit(ahead));
        } else {
            const size_t v = wordfrom(w + 1 == words ? 0 : w + 1);
            at = v * 64 + size_t(lowestbit(vacant[v]));
        }
        vacant[at / 64] &= ~(uint64_t(1) << (at % 64));
        if (!vacant[at / 64]) open[at / 4096] &= ~(uint64_t(1) << (at / 64 % 64));
        order[at] = m;
    }
}

int oneyear(runstate &run, runlog &log) {
    const settings &cfg = run.cfg;
    worldstate &world = run.world;
    for (int32_t m = 0; m < cfg.poolsize; m++) world.genescore[m] = {0, m};
    for (world.month = 0; world.month < cfg.months; world.month++) {
        drawmonthorder(run);
        for (world.offset = 0; world.offset < cfg.poolsize; world.offset += world.numplayers) {
            setupround(run);
            paintfield(run);
            if (playround(run)) return 1;
            // Every snail carries a member of the pool: setupround gave it one.
            for (int32_t i = 0; i < world.numplayers; i++)
                world.genescore[world.players[i].playerno].score += world.players[i].score;
        }
    }
    procreate(run, log);
    world.year++;
    return 0;
}

int rankcompare(const ranking &a, const ranking &b) {
    return (b.score > a.score) - (b.score < a.score);
}

// Up to 31 changes to a member's genes, each a gene and an amount drawn
// as two draws from one state.
// The source is a local: a gene written through int8_t could be the
// state, so the run's own would go to memory and back at every draw.
static void mutatewith(randomsource &random, genom &genes, const drawmod &byspeed) {
    int8_t *table = genes.table;
    int n = byspeed.of(draw(random) & 0x0FFF);
    while (n-- > 0) {
        int k, r;
        drawtwo(random, k, r);
        k %= genecount;
        r &= 0x1F;
        table[k] = int8_t((table[k] + r + 84) % 100);
    }
}

void rankyear(runstate &run, runlog &log) {
    const settings &cfg = run.cfg;
    worldstate &world = run.world;
    // Stable, so equal scores keep pool order and a seeded run gives the
    // same selection with any standard library. A small pool by insertion,
    // which needs no buffer.
    ranking *const r = world.genescore.get();
    if (cfg.poolsize <= 64) {
        for (int32_t i = 1; i < cfg.poolsize; i++) {
            const ranking v = r[i];
            int32_t j = i;
            for (; j > 0 && rankcompare(v, r[j - 1]) < 0; j--) r[j] = r[j - 1];
            r[j] = v;
        }
    } else {
        // Scores as a rule span less than the pool: each member counted
        // into its place, best first and in pool order among equals, which
        // is the stable order; a wider span is sorted.
        count lo = r[0].score, hi = r[0].score;
        for (int32_t i = 1; i < cfg.poolsize; i++) {
            lo = std::min(lo, r[i].score);
            hi = std::max(hi, r[i].score);
        }
        if (hi - lo < 4 * count(cfg.poolsize)) {
            std::vector<int32_t> place(size_t(hi - lo) + 2, 0);
            for (int32_t i = 0; i < cfg.poolsize; i++) place[size_t(hi - r[i].score) + 1]++;
            for (size_t k = 1; k < place.size(); k++) place[k] += place[k - 1];
            std::vector<ranking> ranked(size_t(cfg.poolsize));
            for (int32_t i = 0; i < cfg.poolsize; i++)
                ranked[size_t(place[size_t(hi - r[i].score)]++)] = r[i];
            std::copy(ranked.begin(), ranked.end(), r);
        } else {
            std::stable_sort(r, r + cfg.poolsize, [](const ranking &a, const ranking &b) {
                return rankcompare(a, b) < 0;
            });
        }
    }
    const int32_t third = cfg.poolsize / 3;
    const int32_t lastones = cfg.poolsize - third;
    printscores(run, log, third, lastones);
}

void procreate(runstate &run, runlog &log) {
    rankyear(run, log);
    worldstate &world = run.world;
    const int32_t third = run.cfg.poolsize / 3, lastones = run.cfg.poolsize - third;
    for (int32_t i = 0; i < third; i++)
        world.genepool[world.genescore[lastones + i].number] =
            world.genepool[world.genescore[i].number];
    const drawmod byspeed(run.cfg.mutafactor);
    randomsource random = run.random;
    for (int32_t m = 0; m < run.cfg.poolsize; m++)
        mutatewith(random, run.world.genepool[m], byspeed);
    run.random = random;
}

// mutatewith's draws for every member in turn, kept instead of made.
void drawmutations(const settings &cfg, uint32_t from, mutationplan &plan) {
    const drawmod byspeed(cfg.mutafactor);
    randomsource random;
    random.state = from;
    plan.from = from;
    plan.changes.clear();
    plan.first.resize(size_t(cfg.poolsize) + 1);
    for (int32_t m = 0; m < cfg.poolsize; m++) {
        plan.first[size_t(m)] = uint32_t(plan.changes.size());
        int n = byspeed.of(draw(random) & 0x0FFF);
        while (n-- > 0) {
            int k, r;
            drawtwo(random, k, r);
            plan.changes.push_back(uint16_t((k % genecount) << 8 | ((r & 0x1F) + 84)));
        }
    }
    plan.first[size_t(cfg.poolsize)] = uint32_t(plan.changes.size());
    plan.to = random.state;
}

void breed(runstate &run, const mutationplan &plan, int32_t first, int32_t last) {
    worldstate &world = run.world;
    const int32_t third = run.cfg.poolsize / 3, lastones = run.cfg.poolsize - third;
    // Locals, since a gene written through int8_t could be any of them.
    const uint32_t *const starts = plan.first.data();
    const uint16_t *const changes = plan.changes.data();
    genom *const pool = world.genepool.get();
    const auto change = [&](int32_t m) {
        int8_t *const table = pool[m].table;
        for (uint32_t i = starts[m], end = starts[m + 1]; i < end; i++) {
            const int c = changes[i];
            table[c >> 8] = int8_t((table[c >> 8] + (c & 0xFF)) % 100);
        }
    };
    for (int32_t i = first; i < last; i++) {
        const int32_t m = world.genescore[i].number;
        if (i < third) {
            const int32_t worse = world.genescore[lastones + i].number;
            pool[worse] = pool[m];
            change(worse);
        }
        change(m);
    }
}

void procreate(runstate &run, runlog &log, const mutationplan &plan) {
    if (plan.from != run.random.state || plan.first.size() != size_t(run.cfg.poolsize) + 1)
        return procreate(run, log);
    rankyear(run, log);
    breed(run, plan, 0, run.cfg.poolsize - run.cfg.poolsize / 3);
    run.random.state = plan.to;
}

void mutate(runstate &run, int32_t g) {
    randomsource random = run.random;
    mutatewith(random, run.world.genepool[g], drawmod(run.cfg.mutafactor));
    run.random = random;
}

void randompool(runstate &run) {
    for (int32_t m = 0; m < run.cfg.poolsize; m++)
        for (int j = 0; j < genecount; j++)
            run.world.genepool[m].table[j] = int8_t(draw(run.random) % 100);
}

}  // namespace quib
