// The text-screen display: one character per field cell, each snail its
// letter in bright characters, the title and score table as plain text.
#include <algorithm>
#include <cstdio>

#include "core/display.h"
#include "core/quit.h"
#include "core/settings.h"
#include "core/world.h"
#include "platform/console.h"

namespace quib {

static int staty;  // score lines shown since statbegin

void fieldinit() {
    if (cfg.scrxdimen == -1) cfg.scrxdimen = 80;
    if (cfg.scrydimen == -1) cfg.scrydimen = 22;
    // The layout is 80 by 24 at most; a smaller terminal gives less.
    int cols, rows;
    consolesize(&cols, &rows);
    cols = std::min(cols, 80);
    rows = std::min(rows, 24);
    if (cfg.scrydimen + 2 > rows || cfg.scrxdimen > cols) {
        std::fprintf(stderr, "The terminal must at least be %dx%d!!\n", cfg.scrxdimen,
                     cfg.scrydimen + 2);
        std::fprintf(stderr, "(It is now %dx%d.)\n", cols, rows);
        quit(1);
    }
    consoleopen();
}

void fieldexit() {
    gotoxy(1, 24);
    consoleclose();
}

void fieldclear() {
    const int mx = std::min<int>(cfg.scrxdimen, cfg.xsize);
    const int my = std::min<int>(cfg.scrydimen, cfg.ysize);
    clrscr();
    for (int r = 1; r <= my; r++) {
        gotoxy(1, r);
        putchars(cfg.food, mx);
    }
}

void fieldrefresh() {}

void fieldupd(int16_t x, int16_t y, char c) {
    if (x >= cfg.scrxdimen || y >= cfg.scrydimen) return;
    putcell(x + 1, y + 1, c, false);
}

void quibupd(int16_t x, int16_t y, int16_t c) {
    if (x >= cfg.scrxdimen || y >= cfg.scrydimen) return;
    putcell(x + 1, y + 1, c & 0xFF, true);
}

void fieldtitles() {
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

void fielddayupdate() {
    char s[48];
    gotoxy(41, cfg.scrydimen + 1);
    std::snprintf(s, sizeof s, "Day: %lld ", (long long)world.day);
    cputs(s);
}

void statbegin() { staty = 0; }

void statprint(const char *s) {
    if (staty >= 20) return;
    staty++;
    gotoxy(26, staty);
    cputs(s);
}

void stattotal(const char *s) {
    gotoxy(26, staty + 2);
    cputs(s);
}

void statend() {}

}  // namespace quib
