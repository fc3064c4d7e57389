// One default quibtty year (24 snails, 301 days), and one of -day30,
// timed on the null display and on the text display, in snail-steps per
// second: drawn, as quibtty shows every year, and on the null display also
// undrawn, as quibrun plays the years it does not record. With its screen
// sent to a file, the text display's bytes a year.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "app/profile.h"
#include "bench/benchrun.h"
#include "core/display.h"
#include "core/run.h"
#include "evolution/report.h"
#include "evolution/year.h"

namespace quib {

// What standard output holds so far, when it is a file: the text display's
// bytes per year. -1 for anything else (the terminal, /dev/null).
static double outputsize() {
    struct stat st;
    return fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) ? double(st.st_size) : -1;
}

static void runyear(benchmark::State &state, setting tijdfactor, bool drawn) {
    runstate run;
    runlog log;
    benchrun(run, [&](settings &cfg) { cfg.tijdfactor = tijdfactor; });
    const settings &cfg = run.cfg;
    const int64_t steps = int64_t(run.world.numplayers) *
                          (int64_t(cfg.tijdfactor) * cfg.begindist * cfg.begindist + 1);
    inturn rounds;
    const double before = outputsize();
    for (auto _ : state) oneyear(run, log, drawn, rounds);
    const double after = outputsize();
    if (before >= 0 && after >= 0)
        state.counters["bytes/year"] =
            benchmark::Counter(after - before, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * steps);
    state.counters["steps/year"] = double(steps);
}
// The drawn year makes every display call, which the null display returns
// from at once; the undrawn one makes none.
static void drawnyear(benchmark::State &state) {
    runyear(state, profile.defaults.tijdfactor, true);
}
BENCHMARK(drawnyear)->Unit(benchmark::kMicrosecond);
#ifndef QUIB_DRAWNONLY
static void undrawnyear(benchmark::State &state) {
    runyear(state, profile.defaults.tijdfactor, false);
}
BENCHMARK(undrawnyear)->Unit(benchmark::kMicrosecond);
#endif
// -day30: rounds ten times as long, so the round's set-up and the year's
// selection count for less.
static benchmark::internal::Benchmark *const drawnlong =
    benchmark::RegisterBenchmark("drawnyear/day:30", [](benchmark::State &state) {
        runyear(state, 30, true);
    })->Unit(benchmark::kMicrosecond);

}  // namespace quib

BENCHMARK_MAIN();
