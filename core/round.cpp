// One round: set-up, the starting picture, and the day loop with its
// refresh, pause and keyboard cadence.
#include "core/round.h"

#include <cstring>

#include "core/brain.h"
#include "core/display.h"
#include "core/faststep.h"
#include "core/run.h"
#include "core/stoptest.h"
#include "platform/clock.h"

namespace quib {

void setupround(runstate &run) {
    const settings &cfg = run.cfg;
    worldstate &world = run.world;
    // Member (offset + i) % poolsize on grid place (i % numrow, i / numrow),
    // counted on rather than divided.
    int32_t member = int32_t(world.offset % cfg.poolsize), col = 0, row = 0;
    for (int32_t i = 0; i < world.numplayers; i++) {
        quibstate &q = world.players[i];
        int32_t n = world.playernumbers[member];
        if (++member == cfg.poolsize) member = 0;
        q.emote0 = 0;
        q.emote1 = 0;
        q.hungercount = 0;
        q.x = int16_t(col * cfg.begindist + cfg.begindist / 2);
        q.y = int16_t(row * cfg.begindist + cfg.begindist / 2);
        if (++col == world.numrow) col = 0, row++;
        q.orient = int16_t(draw(run.random) & 7);
        q.genes = &world.genepool[n];
        q.score = 0;
        q.playerno = n;
        q.looks = char('A' + n % 26);
    }
    std::memset(world.playfield.get(), 1, size_t(world.fieldsize));
}

void paintfield(runstate &run) {
    const worldstate &world = run.world;
    if (!world.seen) return;
    fieldclear(run);
    for (int32_t i = 0; i < world.numplayers; i++)
        quibupd(run, world.players[i].x, world.players[i].y, snaillookof(run, world.players[i]));
    fieldtitles(run);
    fieldrefresh(run);
}

// Days 0 to N inclusive: the comparison comes before the increment, so a
// round has N + 1 days.
static int dayloop(runstate &run, void (*stepall)(runstate &)) {
    const settings &cfg = run.cfg;
    worldstate &world = run.world;
    const bool seen = world.seen;
    const count gong = count(cfg.tijdfactor) * cfg.begindist * cfg.begindist;
    world.day = 0;
    for (;;) {
        stepall(run);
        if (world.day % 10 == 0) {
            if (seen) fielddayupdate(run);
            if (cfg.musleeptime == 0 && stoppressed()) return 1;
        }
        // A refresh every updatefac-th day, which is every day.
        static_assert(settings::updatefac == 1, "the refresh is not every day");
        if (seen) fieldrefresh(run);
        if (cfg.musleeptime != 0) {
            pausems(long(cfg.musleeptime) * 10);
            if (stoppressed()) return 1;
        }
        if (world.day++ >= gong) break;
    }
    if (seen) fieldrefresh(run);
    return 0;
}

static void movequibs(runstate &run) {
    for (int32_t i = 0; i < run.world.numplayers; i++) movequib(run, run.world.players[i]);
}

int playround(runstate &run) {
    if (!planround(run)) return playroundref(run);
    const int stopped = dayloop(run, stepday);
    // A stop comes after the steps of the day it names.
    finishround(run, stopped ? run.world.day : run.world.day - 1);
    return stopped;
}

int playroundref(runstate &run) { return dayloop(run, movequibs); }

uint64_t rounddraws(const runstate &run) {
    const settings &cfg = run.cfg;
    const uint64_t days = uint64_t(cfg.tijdfactor) * uint64_t(cfg.begindist * cfg.begindist) + 1;
    return uint64_t(run.world.numplayers) * (1 + (cfg.acMTV ? days : 0));
}

}  // namespace quib
