// The crew: one hand per thread, each with a run record of its own, the
// calling thread's hand first. The calling thread publishes a batch, the
// hands take its jobs one at a time, and the calling thread does what the
// batch gives it meanwhile, then takes jobs too and waits for the last.
// Between batches the hands spin a while before they sleep. Short of
// memory, the crew gives way: half the hands go, down to the calling one.
#include "evolution/crew.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "core/run.h"
#include "platform/cores.h"

namespace quib {

namespace {

// On lines of its own: a round writes its record's counters and random
// state day by day.
struct alignas(64) hand {
    runstate run;  // its own world, plan and random source
};

class roundcrew;
void shed(roundcrew &c, size_t n);

class roundcrew final : public executor {
   public:
    std::vector<std::unique_ptr<hand>> hands;
    std::vector<std::thread> workers;  // hands[i + 1]'s
    // The hands that stay: a thread whose hand is at or past it ends.
    std::atomic<size_t> keep{SIZE_MAX};

    mutable std::mutex lock;
    std::condition_variable wake, done;
    int sleeping = 0;            // under lock: hands asleep on wake
    std::exception_ptr failure;  // under lock: the first a job threw
    // The batch the hands are to play above its number of jobs, in one
    // word so that a hand reads both at once; they spin on it for a while
    // before they sleep.
    alignas(64) std::atomic<uint64_t> published{0};
    batch jobs{};  // written by the calling thread before it is published
    // The batch's number above the next job to take, so that a hand woken
    // late for an earlier batch takes no job of this one.
    alignas(64) std::atomic<uint64_t> ticket{0};
    alignas(64) std::atomic<size_t> finished{0};  // jobs played or passed over
    std::atomic<bool> stopped{false};

    ~roundcrew() override { shed(*this, 0); }
    int threads() const override { return int(workers.size()) + 1; }
    int play(runstate &run, const batch &b) override;
    bool awake() const override;
    void giveway() override;
};

// Jobs of batch b until none is left; after a stop the rest are passed
// over, so that every job is finished either way.
void playjobs(roundcrew &c, hand &h, uint32_t b, size_t total) {
    uint64_t t = c.ticket.load(std::memory_order_acquire);
    for (;;) {
        if (uint32_t(t >> 32) != b || size_t(t & 0xFFFFFFFFu) >= total) return;
        if (!c.ticket.compare_exchange_weak(t, t + 1, std::memory_order_acquire)) continue;
        const size_t j = size_t(t & 0xFFFFFFFFu);
        t++;
        if (!c.stopped.load(std::memory_order_relaxed)) {
            try {
                if (c.jobs.job(c.jobs.with, j, h.run))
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
// thread does for the last job.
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
// 1 when a job stopped; what a job threw is thrown here.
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

// What the calling thread does meanwhile comes first: the hands take a
// while to wake.
int roundcrew::play(runstate &, const batch &b) {
    jobs = b;
    publish(*this, b.n);
    if (b.meanwhile) {
        try {
            b.meanwhile(b.with);
        } catch (...) {
            const std::lock_guard<std::mutex> l(lock);
            if (!failure) failure = std::current_exception();
            stopped.store(true, std::memory_order_relaxed);
        }
    }
    return finish(*this, b.n);
}

bool roundcrew::awake() const {
    const std::lock_guard<std::mutex> l(lock);
    return sleeping == 0;
}

void roundcrew::giveway() {
    const size_t half = hands.size() / 2;
    shed(*this, half < 2 ? 0 : half);
}

// The hands from n on go: their threads end and their records are freed.
void shed(roundcrew &c, size_t n) {
    {
        const std::lock_guard<std::mutex> l(c.lock);
        c.keep.store(n, std::memory_order_release);
    }
    c.wake.notify_all();
    const size_t stay = n > 0 ? n - 1 : 0;
    for (size_t i = stay; i < c.workers.size(); i++) c.workers[i].join();
    c.workers.erase(c.workers.begin() + std::ptrdiff_t(std::min(stay, c.workers.size())),
                    c.workers.end());
    if (c.hands.size() > n) c.hands.resize(n);
}

}  // namespace

crewhandle makecrew(const runstate &run, int threads, int64_t memory) {
    const settings &cfg = run.cfg;
    // Hands beyond a year's rounds would have nothing to take.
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
    std::unique_ptr<roundcrew> c;
    try {
        c.reset(new roundcrew);
        c->workers.reserve(size_t(threads - 1));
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
            c->workers.emplace_back(serve, std::ref(*c), std::ref(*c->hands[i]), i);
        } catch (const std::system_error &) {
            break;
        } catch (const std::bad_alloc &) {
            break;
        }
    }
    if (c->workers.empty()) return nullptr;
    shed(*c, c->workers.size() + 1);
    return c;
}

}  // namespace quib
