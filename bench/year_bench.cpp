// One default quibtty year (24 snails, 301 days) timed on the null display
// and on the text display writing to /dev/null, in snail-steps per second.
#include "app/profile.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/world.h"
#include "core/display.h"
#include "evolution/year.h"
#include <benchmark/benchmark.h>
#include <cstdio>

namespace quib {

static void defaultyear(benchmark::State &state) {
    cfg = profile.defaults;
    hooks = profile.hooks;
    cfg.sleeptime = 0;
    cfg.makelog = 0;
    seedrandom(1);
    fieldinit();
    initvars();
    randompool();
    const int64_t steps = int64_t(world.numplayers) * (int64_t(cfg.tijdfactor) * cfg.begindist * cfg.begindist + 1);
    for (auto _ : state) oneyear();
    state.SetItemsProcessed(state.iterations() * steps);
    state.counters["steps/year"] = double(steps);
}
BENCHMARK(defaultyear)->Unit(benchmark::kMicrosecond);

}  // namespace quib

BENCHMARK_MAIN();
