// The graphics display's cost: one default quibgfx year (48 snails on 80 by
// 60 cells, 301 days) drawn into the framebuffer with no window, beside the
// same year with a one-element window, where almost nothing is drawn.
#include "core/random.h"
#include "core/settings.h"
#include "core/world.h"
#include "display/display.h"
#include "evolution/year.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include <benchmark/benchmark.h>

static bool nowindow(const char **) { return true; }
static void nothing() {}
const graphicswindow screenwindow = {nowindow, nothing, nothing};

int keyhit() { return 0; }

static void gfxyear(benchmark::State &state) {
    setdefaults();
    makelog = 0;
    sleeptime = 0;
    scrxdimen = setting(state.range(0));
    scrydimen = setting(state.range(1));
    seedrandom(1);
    fieldinit();
    initvars();
    randompool();
    for (auto _ : state) oneyear();
    const int64_t rounds = (poolsize + numplayers - 1) / numplayers;
    const int64_t days = int64_t(tijdfactor) * begindist * begindist + 1;
    state.SetItemsProcessed(int64_t(state.iterations()) * months * rounds * days * numplayers);
    state.SetLabel("items: snail steps");
    closegraph();
}
BENCHMARK(gfxyear)->ArgNames({"sx", "sy"})->Args({79, 58})->Args({1, 1})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
