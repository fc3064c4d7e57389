// The graphics display: every field element a square of blokje pixels in
// the colour of its state, each snail a sprite that faces its last step
// (or a pixel, or a square), the title and score table in the 8 by 8 font.
#include "display/graphics.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/display.h"
#include "core/run.h"
#include "platform/console.h"
#include "platform/graphics.h"

namespace quib {

void freescreen(screenstate *s) { delete s; }

static const int16_t foodcol = 2, visitedfoodcol = 10, nofoodcol = 0, quibcol = 14;

// The straight snail (head up) and, after a blank, the one facing up and
// to the right. h grey, o white, s yellow.
const char *const plaatjes[8] = {
    "..o..o.. .....o..", "...ss... .....s..", "...ss... ...hssso", "..hhhh.. ..hhhs..",
    "..hhhh.. .hhhhh..", "..hhhh.. .shhh...", "..hhhh.. sssh....", "...ss... .ss.....",
};

static const char *const bgipath = ".";

failure opengraph(runstate &run) {
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, bgipath);
    const int code = graphresult();
    if (code != 0) {
        failure f = refusal(std::string("Graphics error: ") + grapherrormsg(code) +
                            "  (bgi path=" + bgipath + ")\nPress any key to halt:");
        f.onstdout = true;
        f.keytoend = true;
        return f;
    }
    run.screen.reset(new screenstate);
    run.screen.get()->LINES = int16_t(getmaxy());
    run.screen.get()->COLS = int16_t(getmaxx());
    return {};
}

static int colourof(char c) {
    switch (c) {
        case 'h':
            return 7;
        case 'o':
            return 15;
        case 's':
            return 14;
        default:
            return 0;
    }
}

failure makeimages(runstate &run) {
    block<uint8_t> *const images = run.screen.get()->images;
    // Picture pixel (c, r) lands in each sprite turned or mirrored; the
    // straight picture makes the even sprites, the diagonal one the odd.
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++) {
            const int col = colourof(plaatjes[r][c]);
            putpixel(0 + c, r, col);
            putpixel(16 + 7 - r, c, col);
            putpixel(32 + c, 7 - r, col);
            putpixel(48 + r, c, col);
        }
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++) {
            const int col = colourof(plaatjes[r][9 + c]);
            putpixel(8 + c, r, col);
            putpixel(24 + c, 7 - r, col);
            putpixel(40 + r, c, col);
            putpixel(56 + r, 7 - c, col);
        }
    for (int i = 0; i < 8; i++) {
        images[i].reset(static_cast<uint8_t *>(std::malloc(imagesize(8 * i, 0, 8 * i + 7, 7))));
        if (!images[i]) return nomemory();
        getimage(8 * i, 0, 8 * i + 7, 7, images[i].get());
    }
    cleardevice();
    return {};
}

failure fieldinit(runstate &run) {
    settings &cfg = run.cfg;
    if (failure f = opengraph(run)) return f;
    const int16_t LINES = run.screen.get()->LINES, COLS = run.screen.get()->COLS;
    if (cfg.scrxdimen == -1) cfg.scrxdimen = setting(COLS / cfg.blokje);
    if (cfg.scrydimen == -1) cfg.scrydimen = setting((LINES - 10) / cfg.blokje);
    if ((LINES - 10) / cfg.blokje < cfg.scrydimen || COLS / cfg.blokje < cfg.scrxdimen) {
        fieldexit(run);
        char s[128];
        std::snprintf(s, sizeof s, "The terminal must at least be %dx%d!!\n(It is now %dx%d.)\n",
                      cfg.scrxdimen * cfg.blokje, cfg.scrydimen * cfg.blokje + 10, COLS + 1,
                      LINES + 1);
        return refusal(s);
    }
    return makeimages(run);
}

void fieldexit(runstate &) {
    closegraph();
    // Only a terminal has a cursor; a file gets the message alone.
    if (consoleisterminal()) gotoxy(1, 24);
    consoleflush();
}

void fieldclear(runstate &run) {
    const settings &cfg = run.cfg;
    run.screen.get()->dayshown = false;
    const int mx = std::min(cfg.scrxdimen, cfg.xsize);
    const int my = std::min(cfg.scrydimen, cfg.ysize);
    cleardevice();
    setfillstyle(1, foodcol);
    if (mx > 0 && my > 0) bar(0, 0, mx * cfg.blokje - 1, my * cfg.blokje - 1);
}

// With a pause after every day, each day shown once the round has begun
// (not the picture before its first day) is framed.
void fieldrefresh(runstate &run) {
    if (run.cfg.musleeptime != 0 && run.screen.get()->dayshown) screenwindow.framed();
}

static void square(const settings &cfg, int x, int y, int colour) {
    if (cfg.blokje == 1) {
        putpixel(x, y, colour);
        return;
    }
    setfillstyle(1, colour);
    bar(x * cfg.blokje, y * cfg.blokje, x * cfg.blokje + cfg.blokje - 1,
        y * cfg.blokje + cfg.blokje - 1);
}

void fieldupd(runstate &run, int16_t x, int16_t y, char c) {
    const settings &cfg = run.cfg;
    if (x >= cfg.scrxdimen || y >= cfg.scrydimen) return;
    square(cfg, x, y, c == cfg.food ? foodcol : c == cfg.visitedfood ? visitedfoodcol : nofoodcol);
}

void quibupd(runstate &run, int16_t x, int16_t y, int16_t c) {
    const settings &cfg = run.cfg;
    if (x >= cfg.scrxdimen || y >= cfg.scrydimen) return;
    if (cfg.blokje == 8)
        putimage(8 * x, 8 * y, run.screen.get()->images[(c + 6) & 7].get(), COPY_PUT);
    else
        square(cfg, x, y, quibcol);
}

void fieldtitles(runstate &run) {
    const worldstate &world = run.world;
    screenstate &sc = *run.screen.get();
    const int16_t LINES = sc.LINES, COLS = sc.COLS;
    char s[81];
    std::snprintf(s, sizeof s, "Year: %lld   Month: %lld   Offset: %lld", (long long)world.year,
                  (long long)world.month, (long long)world.offset);
    outtextxy(1, LINES - 9, s);
    outtextxy((COLS / 3) * 2, LINES - 9, "Day:");
    sc.daypos = int16_t((COLS / 3) * 2 + textwidth("Day: "));
}

void fielddayupdate(runstate &run) {
    screenstate &sc = *run.screen.get();
    const int16_t LINES = sc.LINES, daypos = sc.daypos;
    char s[21];
    std::snprintf(s, sizeof s, "%lld ", (long long)run.world.day);
    const int w = textwidth(s), h = textheight(s);
    setfillstyle(0, 0);
    bar(daypos, LINES - 9, daypos + w, LINES - 9 + h);
    outtextxy(daypos, LINES - 9, s);
    run.screen.get()->dayshown = true;
    // Without pauses, every tenth day is framed as its count is drawn.
    if (run.cfg.musleeptime == 0) screenwindow.framed();
}

void statbegin(runstate &run) {
    screenstate &sc = *run.screen.get();
    sc.staty = 0;
    sc.statx = int16_t(sc.COLS / 3);
}

void statprint(runstate &run, const char *s) {
    screenstate &sc = *run.screen.get();
    if (sc.staty >= sc.LINES - 14) return;
    outtextxy(sc.statx, sc.staty, s);
    sc.staty = int16_t(sc.staty + 9);
}

// A full panel would put the average below the screen's edge; it goes one
// line above the title instead, over the last score line if need be: the
// average is worth more than the member ranked last.
void stattotal(runstate &run, const char *s) {
    const screenstate &sc = *run.screen.get();
    const int16_t LINES = sc.LINES, COLS = sc.COLS, statx = sc.statx, staty = sc.staty;
    int y = staty + 14;
    const int lowest = LINES - 9 - 9;
    if (y > lowest) {
        y = lowest;
        if (y < staty - 1) {
            setfillstyle(0, 0);
            bar(statx, staty - 9, COLS, y + textheight(s) - 1);
        }
    }
    outtextxy(statx, y, s);
}

void statend(runstate &) {}

}  // namespace quib
