// The progress line: years done (of how many), years a second over the
// whole run, the last year's figures as the log has them, and the time
// left when the run has an end.
#include "app/progress.h"

#include <cstdio>

#include "core/run.h"
#include "evolution/report.h"
#include "platform/clock.h"
#include "platform/statusline.h"

namespace quib {

static const long long everyms = 100;

static long long nowms() { return (long long)(monotonicseconds() * 1000); }

void progressstart(progressline &line, int64_t total, int64_t from) {
    line.shown = statusshown();
    line.years = total;
    line.from = from;
    if (line.shown) line.started = line.lastdrawn = nowms();
}

// h:mm:ss, or d days and h:mm when it runs that long.
static void duration(char *s, size_t n, long long seconds) {
    const long long h = seconds / 3600, m = seconds / 60 % 60, sec = seconds % 60;
    if (h >= 24)
        std::snprintf(s, n, "%lldd %lld:%02lld", h / 24, h % 24, m);
    else
        std::snprintf(s, n, "%lld:%02lld:%02lld", h, m, sec);
}

void progressyear(progressline &line, const runstate &run) {
    const settings &cfg = run.cfg;
    const worldstate &world = run.world;
    if (!line.shown) return;
    const long long now = nowms();
    if (now - line.lastdrawn < everyms || world.year <= line.from) return;
    line.lastdrawn = now;
    const int64_t done = world.year;
    const double rate =
        double(done - line.from) * 1000.0 / double(now - line.started > 0 ? now - line.started : 1);
    count sum = 0;
    for (int32_t i = 0; i < cfg.poolsize; i++) sum += world.genescore[i].score;
    char text[160], of[32] = "", left[48] = "";
    if (line.years > 0) {
        std::snprintf(of, sizeof of, " of %lld", (long long)line.years);
        char d[32];
        duration(d, sizeof d, (long long)(double(line.years - done) / rate + 0.5));
        std::snprintf(left, sizeof left, "  %s left", d);
    }
    std::snprintf(text, sizeof text,
                  "%lld%s years  %.0f years/s  last top %lld avg %lld perc %lld%s", (long long)done,
                  of, rate, (long long)world.genescore[0].score,
                  (long long)averagescore(sum, cfg.poolsize),
                  (long long)percenteaten(sum, cfg.months, world.fieldsize), left);
    statusdraw(text);
}

void progressend(const progressline &line) {
    if (line.shown) statusclear();
}

}  // namespace quib
