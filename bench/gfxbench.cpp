// The graphics display's cost: one default quibgfx year (48 snails on 80 by
// 60 cells, 301 days) drawn into the framebuffer with no window, beside the
// same year with a one-element window, where almost nothing is drawn.
#include <benchmark/benchmark.h>

#include "app/profile.h"
#include "bench/benchrun.h"
#include "core/display.h"
#include "core/run.h"
#include "evolution/report.h"
#include "evolution/year.h"
#include "platform/graphics.h"

namespace quib {

static void gfxyear(benchmark::State &state) {
    runstate run;
    runlog log;
    benchrun(run, [&](settings &s) {
        s.scrxdimen = setting(state.range(0));
        s.scrydimen = setting(state.range(1));
    });
    const settings &cfg = run.cfg;
    const worldstate &world = run.world;
    inturn alone;
    for (auto _ : state) oneyear(run, log, true, alone);
    const int64_t rounds = (cfg.poolsize + world.numplayers - 1) / world.numplayers;
    const int64_t days = int64_t(cfg.tijdfactor) * cfg.begindist * cfg.begindist + 1;
    state.SetItemsProcessed(int64_t(state.iterations()) * cfg.months * rounds * days *
                            world.numplayers);
    state.SetLabel("items: snail steps");
    closegraph();
}
BENCHMARK(gfxyear)
    ->ArgNames({"sx", "sy"})
    ->Args({79, 58})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace quib

BENCHMARK_MAIN();
