// The year's frame (orders, rounds through an executor, credit), its
// selection and its mutations.
#include "evolution/year.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/round.h"
#include "core/run.h"
#include "evolution/report.h"
#include "evolution/yearparts.h"
#include "platform/bits.h"

namespace quib {

// The month's order: each member in turn takes a random free position,
// probing forward from a drawn one.
static void drawmonthorder(int32_t poolsize, randomsource &random, int32_t *order) {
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

void drawmonthorder(runstate &run) {
    randomsource random = run.random;
    drawmonthorder(run.cfg.poolsize, random, run.world.playernumbers.get());
    run.random = random;
}

static int rankcompare(const ranking &a, const ranking &b) {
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
    // same selection with any standard library. Scores as a rule span less
    // than four times the pool: each member counted into its place, best
    // first and in pool order among equals, which is the stable order, in
    // buffers on the stack for a small pool. A wider span is sorted, a
    // small pool by insertion, which needs no buffer.
    ranking *const r = world.genescore.get();
    const int32_t pool = cfg.poolsize;
    count lo = r[0].score, hi = r[0].score;
    for (int32_t i = 1; i < pool; i++) {
        lo = std::min(lo, r[i].score);
        hi = std::max(hi, r[i].score);
    }
    enum { smallpool = 64 };
    if (hi - lo < 4 * count(pool)) {
        const size_t places = size_t(hi - lo) + 2;
        int32_t smallplace[4 * smallpool + 2] = {};
        ranking smallranked[smallpool];
        std::vector<int32_t> bigplace;
        std::vector<ranking> bigranked;
        if (pool > smallpool) {
            bigplace.assign(places, 0);
            bigranked.resize(size_t(pool));
        }
        int32_t *const place = pool > smallpool ? bigplace.data() : smallplace;
        ranking *const ranked = pool > smallpool ? bigranked.data() : smallranked;
        for (int32_t i = 0; i < pool; i++) place[size_t(hi - r[i].score) + 1]++;
        for (size_t k = 1; k < places; k++) place[k] += place[k - 1];
        for (int32_t i = 0; i < pool; i++) ranked[place[size_t(hi - r[i].score)]++] = r[i];
        std::copy(ranked, ranked + pool, r);
    } else if (pool <= smallpool && hi - lo < (count(1) << 25)) {
        // Each member's place counted without a branch: those whose score
        // and then earlier place rank higher, one comparison of a key that
        // holds both, which the compiler does several at a time.
        static_assert(smallpool == 64, "a place in the key's low six bits");
        int32_t key[smallpool];
        ranking ranked[smallpool];
        for (int32_t i = 0; i < pool; i++) key[i] = int32_t((r[i].score - lo) << 6 | (63 - i));
        for (int32_t i = 0; i < pool; i++) {
            int32_t place = 0;
            for (int32_t j = 0; j < pool; j++) place += int32_t(key[j] > key[i]);
            ranked[place] = r[i];
        }
        std::copy(ranked, ranked + pool, r);
    } else if (pool <= smallpool && hi - lo < (count(1) << 31)) {
        // The same with the earlier place apart, for a wider span.
        int32_t key[smallpool];
        ranking ranked[smallpool];
        for (int32_t i = 0; i < pool; i++) key[i] = int32_t(r[i].score - lo);
        for (int32_t i = 0; i < pool; i++) {
            int32_t place = 0;
            for (int32_t j = 0; j < pool; j++)
                place += int32_t(key[j] > key[i]) + int32_t((key[j] == key[i]) & (j < i));
            ranked[place] = r[i];
        }
        std::copy(ranked, ranked + pool, r);
    } else if (pool <= smallpool) {
        for (int32_t i = 1; i < pool; i++) {
            const ranking v = r[i];
            int32_t j = i;
            for (; j > 0 && rankcompare(v, r[j - 1]) < 0; j--) r[j] = r[j - 1];
            r[j] = v;
        }
    } else {
        std::stable_sort(r, r + pool,
                         [](const ranking &a, const ranking &b) { return rankcompare(a, b) < 0; });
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
    rankyear(run, log);
    breed(run, plan, 0, run.cfg.poolsize - run.cfg.poolsize / 3);
    run.random.state = plan.to;
}

// --- The year's frame ---

namespace {

// A round of a batch: the month whose order it plays, its place in that
// order and the random state it starts from.
struct roundjob {
    count month;
    count offset;
    uint32_t start;
};

// Rounds of a batch worth waking a crew's threads for; whole months all
// the same.
const count roundsperhand = 16;
// The months' orders and the rounds' scores of a batch, at most.
const size_t batchorders = size_t(1) << 20, batchscores = size_t(1) << 20;
// Fewer changes than this are made on the calling thread: the parts would
// cost more to hand out than they save.
const size_t changesapart = 4096;

}  // namespace

// What oneyear keeps in its executor: the batch being played, and what the
// last batch of a year on threads drew ahead on the calling thread.
struct yearwork {
    runstate *run = nullptr;  // the year's
    randomjump overround;     // a whole round's draws
    count firstmonth = 0;
    const int32_t *orders = nullptr;  // the batch's months' orders, poolsize apart
    std::vector<int32_t> manyorders;  // theirs when there are several
    std::vector<roundjob> jobs;
    // Each round's scores, width apart: a snail's at its place in the
    // round, where a round has more snails than the pool has members at
    // its member's place in the order.
    std::vector<count> scores;
    size_t width = 0;
    // The year's mutations, and the next year's first month order, which
    // the next year takes if it starts from nextfrom with a pool of
    // nextpool (0: none drawn); drawing it leaves nextto.
    mutationplan mutations;
    std::vector<int32_t> nextorder;
    uint32_t nextfrom = 0, nextto = 0;
    int32_t nextpool = 0;
    // The breeding in parts: job j takes places j * places / parts on.
    int32_t places = 0;
    size_t parts = 0;

    static yearwork &of(executor &e) { return *e.work; }
};

executor::executor() : work(new yearwork) {}
executor::~executor() = default;

namespace {

[[noreturn]] void drawfault(const runstate &run) {
    std::fprintf(stderr,
                 "quib: a round of year %lld, month %lld, offset %lld did not make the draws its "
                 "settings say; the rounds' starts found ahead are wrong\n",
                 (long long)run.world.year, (long long)run.world.month,
                 (long long)run.world.offset);
    std::abort();
}

// Round j of the batch on the record w: on a record not the run's, the
// members it plays and their genes copied in where setupround looks for
// them; the random state set to where the rounds before it leave it.
int playjob(void *with, size_t j, runstate &w) {
    yearwork &y = *static_cast<yearwork *>(with);
    const roundjob &job = y.jobs[j];
    const runstate &run = *y.run;
    worldstate &world = w.world;
    const int32_t pool = run.cfg.poolsize;
    const int32_t *const order = y.orders + size_t(job.month - y.firstmonth) * size_t(pool);
    const bool own = &w == &run;
    if (!own || order != world.playernumbers.get()) {
        const int32_t members = world.numplayers < pool ? world.numplayers : pool;
        int32_t at = int32_t(job.offset % pool);
        for (int32_t i = 0; i < members; i++) {
            const int32_t m = order[at];
            world.playernumbers[at] = m;
            if (!own) world.genepool[m] = run.world.genepool[m];
            if (++at == pool) at = 0;
        }
    }
    if (!own) {
        world.year = run.world.year;
        world.seen = run.world.seen;
    }
    world.month = job.month;
    world.offset = job.offset;
    w.random.state = job.start;
    setupround(w);
    paintfield(w);
    if (playround(w)) return 1;
    // What lets rounds start before the ones ahead of them have ended.
    if (w.random.state != jumped(job.start, y.overround)) drawfault(w);
    count *const scores = y.scores.data() + j * y.width;
    std::fill(scores, scores + y.width, 0);
    for (size_t i = 0, k = 0; i < size_t(world.numplayers); i++, k = k + 1 == y.width ? 0 : k + 1)
        scores[k] += world.players[i].score;
    return 0;
}

// The draws after the year's rounds, made while its last batch is played:
// the mutations, and the next year's first month order.
void drawahead(void *with) {
    yearwork &y = *static_cast<yearwork *>(with);
    const runstate &run = *y.run;
    const int32_t pool = run.cfg.poolsize;
    y.nextpool = 0;
    drawmutations(run.cfg, run.random.state, y.mutations);
    randomsource random;
    random.state = y.mutations.to;
    y.nextorder.resize(size_t(pool));
    drawmonthorder(pool, random, y.nextorder.data());
    y.nextfrom = y.mutations.to;
    y.nextto = random.state;
    y.nextpool = pool;
}

int breedpart(void *with, size_t j, runstate &) {
    yearwork &y = *static_cast<yearwork *>(with);
    breed(*y.run, y.mutations, int32_t(j * size_t(y.places) / y.parts),
          int32_t((j + 1) * size_t(y.places) / y.parts));
    return 0;
}

// The batch's scores into the run's table, round after round.
void credit(const yearwork &y, runstate &run) {
    const int32_t pool = run.cfg.poolsize;
    for (size_t j = 0; j < y.jobs.size(); j++) {
        const roundjob &job = y.jobs[j];
        const int32_t *const order = y.orders + size_t(job.month - y.firstmonth) * size_t(pool);
        const count *const scores = y.scores.data() + j * y.width;
        int32_t at = int32_t(job.offset % pool);
        for (size_t k = 0; k < y.width; k++) {
            run.world.genescore[order[at]].score += scores[k];
            if (++at == pool) at = 0;
        }
    }
}

// oneyear once, its rounds on the threads of rounds when together, else
// one after another. Months go in batches, each month's order and every
// round's start drawn before the batch is played; one after another, a
// batch is a month.
int playyear(runstate &run, runlog &log, bool together, executor &rounds) {
    const settings &cfg = run.cfg;
    worldstate &world = run.world;
    yearwork &y = yearwork::of(rounds);
    const int32_t pool = cfg.poolsize;
    for (int32_t m = 0; m < pool; m++) world.genescore[m] = {0, m};
    const count perround = world.numplayers;
    const count monthrounds = (pool + perround - 1) / perround;
    y.run = &run;
    y.overround = jumpof(rounddraws(run));
    y.width = size_t(perround < pool ? perround : pool);
    count permonths = 1;
    if (together) {
        permonths = (roundsperhand * rounds.threads() + monthrounds - 1) / monthrounds;
        permonths = std::min(permonths, count(batchorders / size_t(pool)));
        permonths = std::min(permonths, count(batchscores / (size_t(monthrounds) * y.width)));
        permonths = std::max(permonths, count(1));
    }
    for (count month = 0; month < cfg.months;) {
        const count months = std::min(cfg.months - month, permonths);
        y.firstmonth = month;
        if (months > 1) y.manyorders.resize(size_t(months) * size_t(pool));
        y.scores.resize(size_t(months * monthrounds) * y.width);
        y.jobs.clear();
        for (count k = 0; k < months; k++) {
            world.month = month + k;
            if (world.month == 0 && y.nextpool == pool && y.nextfrom == run.random.state) {
                std::memcpy(world.playernumbers.get(), y.nextorder.data(),
                            sizeof(int32_t) * size_t(pool));
                run.random.state = y.nextto;
            } else {
                drawmonthorder(run);
            }
            if (months > 1)
                std::memcpy(y.manyorders.data() + size_t(k) * size_t(pool),
                            world.playernumbers.get(), sizeof(int32_t) * size_t(pool));
            uint32_t state = run.random.state;
            for (count offset = 0; offset < pool; offset += perround) {
                y.jobs.push_back({month + k, offset, state});
                state = jumped(state, y.overround);
            }
            run.random.state = state;
        }
        y.orders = months > 1 ? y.manyorders.data() : world.playernumbers.get();
        const uint32_t end = run.random.state;
        const bool last = month + months == cfg.months;
        int stopped = 0;
        if (together) {
            stopped = rounds.play(run, {playjob, last ? drawahead : nullptr, &y, y.jobs.size()});
        } else {
            // Called here, not through the batch: the page's Asyncify
            // unwinds a round's pauses only through direct calls.
            for (size_t j = 0; j < y.jobs.size() && !stopped; j++) stopped = playjob(&y, j, run);
        }
        run.random.state = end;
        if (stopped) return 1;
        credit(y, run);
        month += months;
    }
    if (!together) {
        procreate(run, log);
    } else {
        // The threads still awake from the rounds take the changes in parts
        // that touch members of their own; asleep, they would take longer
        // to wake than the changes take.
        const bool apart = rounds.awake() && y.mutations.changes.size() >= changesapart;
        rankyear(run, log);
        y.places = pool - pool / 3;
        if (apart) {
            // Twice as many parts as threads, so that one late thread holds up little.
            y.parts = std::min(2 * size_t(rounds.threads()), size_t(y.places));
            rounds.play(run, {breedpart, nullptr, &y, y.parts});
        } else {
            breed(run, y.mutations, 0, y.places);
        }
        run.random.state = y.mutations.to;
    }
    world.year++;
    return 0;
}

}  // namespace

int inturn::play(runstate &run, const batch &b) {
    if (b.meanwhile) b.meanwhile(b.with);
    for (size_t i = 0; i < b.n; i++)
        if (b.job(b.with, i, run)) return 1;
    return 0;
}

int oneyear(runstate &run, runlog &log, bool shown, executor &rounds) {
    run.world.seen = shown;
    // Until the ranking, which takes its memory before it changes anything,
    // a year changes nothing that its start does not set again but the
    // random state.
    const uint32_t from = run.random.state;
    for (;;) {
        // Drawing needs the one thread.
        if (shown || rounds.threads() < 2) return playyear(run, log, false, rounds);
        try {
            return playyear(run, log, true, rounds);
        } catch (const std::bad_alloc &) {
            run.random.state = from;
            rounds.giveway();
        }
    }
}

int oneyear(runstate &run, runlog &log) {
    inturn rounds;
    return oneyear(run, log, true, rounds);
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
