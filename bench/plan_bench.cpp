// The fast step's planners: a member's three layer tables from its genes,
// by byte shuffles and by the portable words, alone over a pool's worth of
// random genomes, and the planner the step uses inside years where nearly
// every member is planned again.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "app/profile.h"
#include "bench/benchrun.h"
#include "core/brainplan.h"
#include "core/display.h"
#include "core/run.h"
#include "evolution/report.h"
#include "evolution/year.h"

namespace quib {

static std::vector<genom> genomes() {
    std::mt19937 rng(1);
    std::vector<genom> pool(1024);
    for (genom &g : pool)
        for (int8_t &k : g.table) k = int8_t(rng() % 100);
    return pool;
}

// The planners side by side; the shuffles only where the processor has
// them.
static settings planned;  // the emotion switches the planners gate with

static void runplanner(benchmark::State &state, bool (*planner)(const genom &, brainplan &)) {
    planned.acemote0 = planned.acemote1 = setting(state.range(0));
    const std::vector<genom> pool = genomes();
    std::vector<brainplan> plans(pool.size());
    if (!planner(pool[0], plans[0])) {
        state.SkipWithError("no byte shuffles here");
        return;
    }
    for (auto _ : state) {
        for (size_t i = 0; i < pool.size(); i++) planner(pool[i], plans[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pool.size()));
}
static void planbyshuffles(benchmark::State &state) {
    runplanner(state, [](const genom &g, brainplan &p) {
        return quib::planbyshuffles(g, planned.acemote0 != 0, planned.acemote1 != 0, p);
    });
}
static void planbrainbywords(benchmark::State &state) {
    runplanner(state, [](const genom &g, brainplan &p) {
        quib::planbrainbywords(planned, g, p);
        return true;
    });
}
BENCHMARK(planbyshuffles)->ArgName("emotions")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(planbrainbywords)->ArgName("emotions")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A year of a large pool that mutates fast (-g1000 -ms100), so that nearly
// every member is planned again each year: on the default field, and on
// one snail per cell (-d1) with two-day rounds, where planning weighs most.
static void bigpoolyear(benchmark::State &state) {
    runstate run;
    runlog log;
    benchrun(run, [&](settings &cfg) {
        cfg.xsize = setting(state.range(0));
        cfg.ysize = setting(state.range(1));
        cfg.begindist = setting(state.range(2));
        cfg.tijdfactor = setting(state.range(3));
        cfg.poolsize = 1000;
        cfg.mutafactor = 100;
    });
    inturn rounds;
    for (auto _ : state) oneyear(run, log, true, rounds);
}
BENCHMARK(bigpoolyear)
    ->ArgNames({"x", "y", "d", "day"})
    ->Args({80, 30, 10, 3})
    ->Args({40, 25, 1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace quib

BENCHMARK_MAIN();
