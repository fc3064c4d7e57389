// One default quibrun year, unrecorded (the display returns at once) and
// recorded into a GIF in the temporary folder, in years per second. The
// unrecorded one should cost what the null display's year costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/profile.h"
#include "core/display.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/stoptest.h"
#include "core/world.h"
#include "display/graphics.h"
#include "evolution/year.h"
#include "platform/gifwindow.h"
#include "platform/keyboard.h"

namespace quib {

// The program's stop test without signals: its keyboard test takes the frames.
int stoppressed() { return keyhit(); }

static void setup() {
    cfg = profile.defaults;
    hooks = profile.hooks;
    cfg.makelog = 0;
    cfg.genefile = "bench";
    seedrandom(1);
    fieldinit();
    initvars();
    randompool();
}

static void unrecordedyear(benchmark::State &state) {
    setup();
    drawoff = true;
    for (auto _ : state) oneyear();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(unrecordedyear)->Unit(benchmark::kMicrosecond);

static void recordedyear(benchmark::State &state) {
    const std::string name = std::string(P_tmpdir) + "/quibrun_bench.gif";
    const char *why;
    if (!gifstart(name.c_str(), &why)) {
        state.SkipWithError(why);
        return;
    }
    setup();
    drawoff = false;
    for (auto _ : state) {
        gifkeyframes(10);
        oneyear();
        gifshot(200);
    }
    state.SetItemsProcessed(state.iterations());
    fieldexit();
    std::remove(name.c_str());
}
BENCHMARK(recordedyear)->Unit(benchmark::kMicrosecond);

}  // namespace quib

BENCHMARK_MAIN();
