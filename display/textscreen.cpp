// The text-screen display: one character per field cell, each snail its
// letter in bright characters, the title and score table as plain text.
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/display.h"
#include "core/run.h"
#include "platform/console.h"

namespace quib {

struct screenstate {
    int staty = 0;  // score lines shown since statbegin
};

void freescreen(screenstate *s) { delete s; }

static std::string toosmall(int needx, int needy, int cols, int rows) {
    char s[128];
    std::snprintf(s, sizeof s, "The terminal must at least be %dx%d!!\n(It is now %dx%d.)\n", needx,
                  needy, cols, rows);
    return s;
}

failure fieldinit(runstate &run) {
    settings &cfg = run.cfg;
    if (cfg.scrxdimen == -1) cfg.scrxdimen = 80;
    if (cfg.scrydimen == -1) cfg.scrydimen = 22;
    // The layout is 80 by 24 at most; a smaller terminal gives less.
    int cols, rows;
    consolesize(&cols, &rows);
    cols = std::min(cols, 80);
    rows = std::min(rows, 24);
    if (cfg.scrydimen + 2 > rows || cfg.scrxdimen > cols)
        return refusal(toosmall(cfg.scrxdimen, cfg.scrydimen + 2, cols, rows));
    run.screen.reset(new screenstate);
    consoleopen();
    return {};
}

void fieldexit(runstate &) {
    gotoxy(1, 24);
    consoleclose();
}

void fieldclear(runstate &run) {
    const settings &cfg = run.cfg;
    const int mx = std::min<int>(cfg.scrxdimen, cfg.xsize);
    const int my = std::min<int>(cfg.scrydimen, cfg.ysize);
    clrscr();
    for (int r = 1; r <= my; r++) {
        gotoxy(1, r);
        putchars(cfg.food, mx);
    }
}

void fieldrefresh(runstate &) {}

void fieldupd(runstate &run, int16_t x, int16_t y, char c) {
    const settings &cfg = run.cfg;
    if (x >= cfg.scrxdimen || y >= cfg.scrydimen) return;
    putcell(x + 1, y + 1, c, false);
}

void quibupd(runstate &run, int16_t x, int16_t y, int16_t c) {
    const settings &cfg = run.cfg;
    if (x >= cfg.scrxdimen || y >= cfg.scrydimen) return;
    putcell(x + 1, y + 1, c & 0xFF, true);
}

void fieldtitles(runstate &run) {
    const settings &cfg = run.cfg;
    const worldstate &world = run.world;
    char s[96];
    gotoxy(1, cfg.scrydimen + 1);
    std::snprintf(s, sizeof s, "Year: %lld  ", (long long)world.year);
    cputs(s);
    std::snprintf(s, sizeof s, "Month: %lld  ", (long long)world.month);
    cputs(s);
    std::snprintf(s, sizeof s, "Offset: %lld  ", (long long)world.offset);
    cputs(s);
    gotoxy(41, cfg.scrydimen + 1);
    cputs("Day: 00");
}

void fielddayupdate(runstate &run) {
    const settings &cfg = run.cfg;
    char s[48];
    gotoxy(41, cfg.scrydimen + 1);
    std::snprintf(s, sizeof s, "Day: %lld ", (long long)run.world.day);
    cputs(s);
}

void statbegin(runstate &run) { run.screen.get()->staty = 0; }

void statprint(runstate &run, const char *s) {
    int &staty = run.screen.get()->staty;
    if (staty >= 20) return;
    staty++;
    gotoxy(26, staty);
    cputs(s);
}

void stattotal(runstate &run, const char *s) {
    gotoxy(26, run.screen.get()->staty + 2);
    cputs(s);
}

void statend(runstate &) {}

}  // namespace quib
