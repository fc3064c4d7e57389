// One default quibrun year, unrecorded (the display returns at once) and
// recorded into a GIF in the temporary folder, in years per second. The
// unrecorded one should cost what the null display's year costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/profile.h"
#include "bench/benchrun.h"
#include "core/display.h"
#include "core/run.h"
#include "core/stoptest.h"
#include "display/graphics.h"
#include "evolution/report.h"
#include "evolution/year.h"
#include "platform/gifwindow.h"
#include "platform/keyboard.h"

namespace quib {

// The program's stop test without signals: its keyboard test takes the frames.
int stoppressed() { return keyhit(); }

static void setup(runstate &run) {
    benchrun(run, [](settings &cfg) { cfg.genefile = "bench"; });
}

// A year not recorded is not shown: nothing is drawn.
static void unrecordedyear(benchmark::State &state) {
    runstate run;
    runlog log;
    setup(run);
    inturn rounds;
    for (auto _ : state) oneyear(run, log, false, rounds);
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
    runstate run;
    runlog log;
    setup(run);
    inturn rounds;
    for (auto _ : state) {
        gifframes(10);
        oneyear(run, log, true, rounds);
        gifshot(200);
    }
    state.SetItemsProcessed(state.iterations());
    fieldexit(run);
    std::remove(name.c_str());
}
BENCHMARK(recordedyear)->Unit(benchmark::kMicrosecond);

}  // namespace quib

BENCHMARK_MAIN();
