// The crew: one hand per thread, each with a run record of its own, the
// calling thread's hand first. A year goes in batches of whole months: the
// calling thread draws each month's order and every round's starting state,
// the hands take the rounds one at a time, each round's scores go to a slot
// of their own, and the calling thread credits them in round order. The
// year's mutations are drawn ahead during its last batch, and the hands
// make the copies and changes of procreate once the calling thread has
// ranked the year. A year that runs short of memory anywhere is played
// again from its start on half the hands, down to the calling thread alone.
#include "evolution/crew.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "core/display.h"
#include "core/round.h"
#include "core/run.h"
#include "evolution/year.h"
#include "platform/cores.h"

namespace quib {

namespace {

// On lines of its own: a round writes its record's counters and random
// state day by day.
struct alignas(64) hand {
    runstate run;  // its own world, plan and random source; draws nothing
};

// A round of the batch: the month of the batch whose order it plays, its
// place in that order and the random state it starts from.
struct roundjob {
    count month;
    count offset;
    uint32_t start;
};

}  // namespace

class roundcrew {
   public:
    std::vector<std::unique_ptr<hand>> hands;
    std::vector<std::thread> threads;  // hands[i + 1]'s
    // The hands that stay: a thread whose hand is at or past it ends.
    std::atomic<size_t> keep{SIZE_MAX};

    std::mutex lock;
    std::condition_variable wake, done;
    int sleeping = 0;            // under lock: hands asleep on wake
    std::exception_ptr failure;  // under lock: the first a round threw
    // The batch the hands are to play above its number of rounds, in one
    // word so that a hand reads both at once; they spin on it for a while
    // before they sleep.
    alignas(64) std::atomic<uint64_t> published{0};

    // The batch, written by the calling thread before it is published.
    const runstate *from = nullptr;
    count firstmonth = 0;
    std::vector<int32_t> orders;  // each month's order, poolsize apart
    std::vector<roundjob> jobs;
    // Each round's scores, width apart: a snail's at its place in the
    // round, where a round has more snails than the pool has members at
    // its member's place in the order.
    std::vector<count> scores;
    size_t width = 0;
    // The batch's number above the next round to take, so that a hand woken
    // late for an earlier batch takes no round of this one.
    alignas(64) std::atomic<uint64_t> ticket{0};
    alignas(64) std::atomic<size_t> finished{0};  // rounds played or passed over
    std::atomic<bool> stopped{false};

    // What the year's last batch draws on the calling thread while the hands
    // play: the year's mutations and the next year's first month order,
    // which the next year takes if it starts from the state they start from.
    mutationplan mutations;
    // A batch of procreate's copies and changes instead of rounds: job j
    // breeds places j * places / total to (j + 1) * places / total - 1.
    bool mutating = false;
    int32_t places = 0;
    runstate *target = nullptr;
    std::vector<int32_t> nextorder;
    uint32_t nextfrom = 0, nextto = 0;
    bool nextmade = false;
};

namespace {

// A round on the hand's own record: the members it plays and their genes
// copied in where setupround looks for them, the random state set to where
// the rounds before it leave it.
int playjob(roundcrew &c, size_t j, runstate &w) {
    const roundjob &job = c.jobs[j];
    const runstate &run = *c.from;
    worldstate &world = w.world;
    const int32_t pool = run.cfg.poolsize;
    const int32_t *const order = c.orders.data() + size_t(job.month - c.firstmonth) * size_t(pool);
    const int32_t members = world.numplayers < pool ? world.numplayers : pool;
    int32_t at = int32_t(job.offset % pool);
    for (int32_t i = 0; i < members; i++) {
        const int32_t m = order[at];
        world.playernumbers[at] = m;
        world.genepool[m] = run.world.genepool[m];
        if (++at == pool) at = 0;
    }
    world.year = run.world.year;
    world.month = job.month;
    world.offset = job.offset;
    w.random.state = job.start;
    setupround(w);
    // Only the calling thread may draw; a year on the crew is unseen anyway.
    world.seen = false;
    if (playround(w)) return 1;
    count *const scores = c.scores.data() + j * c.width;
    std::fill(scores, scores + c.width, 0);
    for (size_t i = 0, k = 0; i < size_t(world.numplayers); i++, k = k + 1 == c.width ? 0 : k + 1)
        scores[k] += world.players[i].score;
    return 0;
}

// Rounds of batch b until none is left; after a stop the rest are passed
// over, so that every round is finished either way.
void playjobs(roundcrew &c, hand &h, uint32_t b, size_t total) {
    uint64_t t = c.ticket.load(std::memory_order_acquire);
    for (;;) {
        if (uint32_t(t >> 32) != b || size_t(t & 0xFFFFFFFFu) >= total) return;
        if (!c.ticket.compare_exchange_weak(t, t + 1, std::memory_order_acquire)) continue;
        const size_t j = size_t(t & 0xFFFFFFFFu);
        t++;
        if (!c.stopped.load(std::memory_order_relaxed)) {
            try {
                if (c.mutating)
                    breed(*c.target, c.mutations, int32_t(j * size_t(c.places) / total),
                          int32_t((j + 1) * size_t(c.places) / total));
                else if (playjob(c, j, h.run))
                    c.stopped.store(true, std::memory_order_relaxed);
            } catch (...) {
                const std::lock_guard<std::mutex> l(c.lock);
                if (!c.failure) c.failure = std::current_exception();
                c.stopped.store(true, std::memory_order_relaxed);
            }
        }
        if (c.finished.fetch_add(1, std::memory_order_acq_rel) + 1 == total) {
            const std::lock_guard<std::mutex> l(c.lock);
            c.done.notify_one();
        }
    }
}

// A wake-up through the system takes tens of microseconds on a virtual
// machine, as long as the calling thread's work between batches: a hand
// spins that long for the next batch before it sleeps, as the calling
// thread does for the last round.
const std::chrono::microseconds spinfor(100);

// Until pred holds or spinfor is over: whether it holds.
template <class Pred>
bool spinuntil(Pred pred) {
    const auto until = std::chrono::steady_clock::now() + spinfor;
    for (unsigned i = 1;; i++) {
        if (pred()) return true;
        spinpause();
        if (i % 64 == 0) {
            if (std::chrono::steady_clock::now() >= until) return pred();
            // Another thread of this processor, if any, goes first.
            std::this_thread::yield();
        }
    }
}

// The thread of h, hands[i].
void serve(roundcrew &c, hand &h, size_t i) {
    uint64_t seen = 0;
    for (;;) {
        const auto fresh = [&] {
            return c.keep.load(std::memory_order_acquire) <= i ||
                   c.published.load(std::memory_order_acquire) != seen;
        };
        if (!spinuntil(fresh)) {
            std::unique_lock<std::mutex> l(c.lock);
            c.sleeping++;
            c.wake.wait(l, fresh);
            c.sleeping--;
        }
        if (c.keep.load(std::memory_order_acquire) <= i) return;
        seen = c.published.load(std::memory_order_acquire);
        playjobs(c, h, uint32_t(seen >> 32), size_t(seen & 0xFFFFFFFFu));
    }
}

// The draws of the year after the last round, for crewyear to take.
void drawahead(roundcrew &c, const runstate &run) {
    c.nextmade = false;
    drawmutations(run.cfg, run.random.state, c.mutations);
    randomsource random;
    random.state = c.mutations.to;
    c.nextorder.resize(size_t(run.cfg.poolsize));
    drawmonthorder(run.cfg.poolsize, random, c.nextorder.data());
    c.nextfrom = c.mutations.to;
    c.nextto = random.state;
    c.nextmade = true;
}

// The jobs are ready: the hands may take them.
void publish(roundcrew &c, size_t total) {
    c.finished.store(0, std::memory_order_relaxed);
    c.stopped.store(false, std::memory_order_relaxed);
    const uint32_t b = uint32_t(c.published.load(std::memory_order_relaxed) >> 32) + 1;
    c.ticket.store(uint64_t(b) << 32, std::memory_order_release);
    c.published.store(uint64_t(b) << 32 | total, std::memory_order_release);
    bool sleepers;
    {
        // Taken after the store, so that a hand going to sleep either sees
        // the batch or is counted.
        const std::lock_guard<std::mutex> l(c.lock);
        sleepers = c.sleeping > 0;
    }
    if (sleepers) c.wake.notify_all();
}

// The calling thread's share of the jobs, then the wait for the others':
// 1 when a round was stopped; what a job threw is thrown here.
int finish(roundcrew &c, size_t total) {
    const uint32_t b = uint32_t(c.published.load(std::memory_order_relaxed) >> 32);
    playjobs(c, *c.hands[0], b, total);
    const auto over = [&] { return c.finished.load(std::memory_order_acquire) == total; };
    const bool spun = spinuntil(over);
    std::unique_lock<std::mutex> l(c.lock);
    if (!spun) c.done.wait(l, over);
    if (c.failure) {
        const std::exception_ptr f = c.failure;
        c.failure = nullptr;
        std::rethrow_exception(f);
    }
    return c.stopped.load(std::memory_order_relaxed);
}

// 1 when a round was stopped; what a round threw is thrown here. The last
// batch of a year draws ahead first: the hands take a while to wake.
int playbatch(roundcrew &c, const runstate &run, bool last) {
    c.from = &run;
    publish(c, c.jobs.size());
    if (last) {
        try {
            drawahead(c, run);
        } catch (...) {
            const std::lock_guard<std::mutex> l(c.lock);
            if (!c.failure) c.failure = std::current_exception();
            c.stopped.store(true, std::memory_order_relaxed);
        }
    }
    return finish(c, c.jobs.size());
}

// procreate with its copies and mutations on the crew while the hands are
// awake from the rounds; asleep, they would take longer to wake than the
// changes take.
void procreateon(roundcrew &c, runstate &run, runlog &log) {
    bool awake;
    {
        const std::lock_guard<std::mutex> l(c.lock);
        awake = c.sleeping == 0;
    }
    if (!awake || c.mutations.from != run.random.state || c.mutations.changes.size() < 4096) {
        procreate(run, log, c.mutations);
        return;
    }
    rankyear(run, log);
    c.target = &run;
    c.places = run.cfg.poolsize - run.cfg.poolsize / 3;
    // Twice as many parts as hands, so that one late hand holds up little.
    const size_t parts = std::min(2 * c.hands.size(), size_t(c.places));
    c.mutating = true;
    publish(c, parts);
    finish(c, parts);
    c.mutating = false;
    run.random.state = c.mutations.to;
}

// The batch's scores into the run's table, round after round.
void credit(const roundcrew &c, runstate &run) {
    const int32_t pool = run.cfg.poolsize;
    for (size_t j = 0; j < c.jobs.size(); j++) {
        const roundjob &job = c.jobs[j];
        const int32_t *const order =
            c.orders.data() + size_t(job.month - c.firstmonth) * size_t(pool);
        const count *const scores = c.scores.data() + j * c.width;
        int32_t at = int32_t(job.offset % pool);
        for (size_t k = 0; k < c.width; k++) {
            run.world.genescore[order[at]].score += scores[k];
            if (++at == pool) at = 0;
        }
    }
}

// Rounds of a batch worth waking the hands for; whole months all the same.
const count roundsperhand = 16;
// The months' orders and the rounds' scores of a batch, at most.
const size_t batchorders = size_t(1) << 20, batchscores = size_t(1) << 20;

// The hands from n on go: their threads end and their records are freed.
void shed(roundcrew &c, size_t n) {
    {
        const std::lock_guard<std::mutex> l(c.lock);
        c.keep.store(n, std::memory_order_release);
    }
    c.wake.notify_all();
    const size_t stay = n > 0 ? n - 1 : 0;
    for (size_t i = stay; i < c.threads.size(); i++) c.threads[i].join();
    c.threads.erase(c.threads.begin() + std::ptrdiff_t(std::min(stay, c.threads.size())),
                    c.threads.end());
    if (c.hands.size() > n) c.hands.resize(n);
}

}  // namespace

crewhandle makecrew(const runstate &run, int threads, int64_t memory) {
    const settings &cfg = run.cfg;
    const count snails = count(cfg.xsize / cfg.begindist) * (cfg.ysize / cfg.begindist);
    const count rounds = count(cfg.months) * ((cfg.poolsize + snails - 1) / snails);
    if (threads > rounds) threads = int(rounds);
    // A record's world, and the fast step's plans and copies of its round:
    // some four bytes a cell, three hundred a member, seventy a snail.
    const int64_t record =
        int64_t(cfg.xsize) * cfg.ysize * 4 + int64_t(cfg.poolsize) * 300 + int64_t(snails) * 72;
    if (memory >= 0 && threads > memory / record) threads = int(memory / record);
    if (threads < 2) return nullptr;
    // As many as memory and the system give, up to threads.
    crewhandle c;
    try {
        c.reset(new roundcrew);
        c->threads.reserve(size_t(threads - 1));
        while (c->hands.size() < size_t(threads)) {
            std::unique_ptr<hand> h(new hand);
            h->run.cfg = cfg;
            h->run.look = run.look;
            if (initvars(h->run)) throw std::bad_alloc();
            c->hands.push_back(std::move(h));
        }
    } catch (const std::bad_alloc &) {
        if (!c) return nullptr;
    }
    for (size_t i = 1; i < c->hands.size(); i++) {
        try {
            c->threads.emplace_back(serve, std::ref(*c), std::ref(*c->hands[i]), i);
        } catch (const std::system_error &) {
            break;
        } catch (const std::bad_alloc &) {
            break;
        }
    }
    if (c->threads.empty()) return nullptr;
    shed(*c, c->threads.size() + 1);
    return c;
}

void crewdeleter::operator()(roundcrew *c) const {
    shed(*c, 0);
    delete c;
}

int crewsize(const roundcrew &crew) { return int(crew.threads.size()) + 1; }

namespace {

// crewyear on two hands or more.
int handsyear(runstate &run, runlog &log, roundcrew &c) {
    const settings &cfg = run.cfg;
    worldstate &world = run.world;
    const int32_t pool = cfg.poolsize;
    for (int32_t m = 0; m < pool; m++) world.genescore[m] = {0, m};
    const count rounds = (pool + world.numplayers - 1) / world.numplayers;  // a month's
    const randomjump overround = jumpof(rounddraws(run));
    c.width = size_t(world.numplayers < pool ? world.numplayers : pool);
    count permonths = (roundsperhand * count(c.hands.size()) + rounds - 1) / rounds;
    permonths = std::min(permonths, count(batchorders / size_t(pool)));
    permonths = std::min(permonths, count(batchscores / (size_t(rounds) * c.width)));
    permonths = std::max(permonths, count(1));
    for (count month = 0; month < cfg.months;) {
        const count months = cfg.months - month < permonths ? cfg.months - month : permonths;
        c.firstmonth = month;
        c.orders.resize(size_t(months) * size_t(pool));
        c.scores.resize(size_t(months * rounds) * c.width);
        c.jobs.clear();
        for (count k = 0; k < months; k++) {
            world.month = month + k;
            if (world.month == 0 && c.nextmade && c.nextfrom == run.random.state) {
                std::memcpy(world.playernumbers.get(), c.nextorder.data(),
                            sizeof(int32_t) * size_t(pool));
                run.random.state = c.nextto;
            } else {
                drawmonthorder(run);
            }
            std::memcpy(c.orders.data() + size_t(k) * size_t(pool), world.playernumbers.get(),
                        sizeof(int32_t) * size_t(pool));
            uint32_t state = run.random.state;
            for (count offset = 0; offset < pool; offset += world.numplayers) {
                c.jobs.push_back({month + k, offset, state});
                state = jumped(state, overround);
            }
            run.random.state = state;
        }
        if (playbatch(c, run, month + months == cfg.months)) {
            c.nextmade = false;
            return 1;
        }
        credit(c, run);
        month += months;
    }
    world.month = cfg.months;
    world.offset = rounds * world.numplayers;
    procreateon(c, run, log);
    world.year++;
    return 0;
}

}  // namespace

int crewyear(runstate &run, runlog &log, roundcrew &c) {
    // Until the ranking, which takes its memory before it changes anything,
    // a year changes nothing that its start does not set again but the
    // random state.
    const uint32_t from = run.random.state;
    for (;;) {
        if (fieldseen(run) || c.hands.size() < 2) return oneyear(run, log);
        try {
            return handsyear(run, log, c);
        } catch (const std::bad_alloc &) {
            run.random.state = from;
            const size_t half = c.hands.size() / 2;
            shed(c, half < 2 ? 0 : half);
        }
    }
}

}  // namespace quib
