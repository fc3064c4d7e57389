// One round: set-up, the starting picture, and the day loop with its
// refresh, pause and keyboard cadence.
#include "core/round.h"
#include "core/brain.h"
#include "core/driver.h"
#include "core/program.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/world.h"
#include "display/display.h"
#include "platform/clock.h"
#include <cstring>

void setupround() {
    for (int32_t i = 0; i < numplayers; i++) {
        quibstate &q = players[i];
        int32_t n = playernumbers[(offset + i) % poolsize];
        q.emote0 = 0;
        q.emote1 = 0;
        q.hungercount = 0;
        q.x = int16_t((i % numrow) * begindist + begindist / 2);
        q.y = int16_t((i / numrow) * begindist + begindist / 2);
        q.orient = int16_t(draw() & 7);
        q.genes = &genepool[n];
        q.score = 0;
        q.playerno = n;
        q.looks = char('A' + n % 26);
    }
    std::memset(playfield, 1, size_t(fieldsize));
}

void paintfield() {
    fieldclear();
    for (int32_t i = 0; i < numplayers; i++)
        quibupd(players[i].x, players[i].y, snaillook(players[i]));
    fieldtitles();
    fieldrefresh();
}

int playround() {
    // Days 0 to N inclusive: the comparison comes before the increment, so
    // a round has N + 1 days.
    const count gong = count(tijdfactor) * begindist * begindist;
    day = 0;
    for (;;) {
        for (int32_t i = 0; i < numplayers; i++) movequib(players[i]);
        if (day % 10 == 0) {
            fielddayupdate();
            if (musleeptime == 0 && stoppressed()) return 1;
        }
        if ((day + 1) % updatefac == 0) {
            fieldrefresh();
            if (musleeptime != 0) {
                pausems(long(musleeptime) * 10);
                if (stoppressed()) return 1;
            }
        }
        if (day++ >= gong) break;
    }
    fieldrefresh();
    return 0;
}
