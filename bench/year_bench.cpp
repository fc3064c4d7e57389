// One default quibtty year (24 snails, 301 days) timed on the null display
// and on the text display writing to /dev/null, in snail-steps per second.
#include "core/random.h"
#include "core/settings.h"
#include "core/world.h"
#include "display/display.h"
#include "evolution/year.h"
#include <benchmark/benchmark.h>
#include <cstdio>

static void defaultyear(benchmark::State &state) {
    setdefaults();
    sleeptime = 0;
    makelog = 0;
    seedrandom(1);
    fieldinit();
    initvars();
    randompool();
    const int64_t steps = int64_t(numplayers) * (int64_t(tijdfactor) * begindist * begindist + 1);
    for (auto _ : state) oneyear();
    state.SetItemsProcessed(state.iterations() * steps);
    state.counters["steps/year"] = double(steps);
}
BENCHMARK(defaultyear)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
