// The recording window, keyboard, clock and terminal of fakes.h.
#include "standins/gfxfakes.h"

#include <cstring>

#include "core/stoptest.h"
#include "display/graphics.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/signals.h"

namespace quib {

runstate testrun;
settings &cfg = testrun.cfg;
worldstate &world = testrun.world;
runlog testlog;

std::vector<std::string> calls;
const char *windowrefusal;
long drawncount;

static bool fakeopen(const char **why) {
    calls.push_back("open");
    if (windowrefusal) *why = windowrefusal;
    return !windowrefusal;
}
static void fakedrawn() { drawncount++; }
static void fakeclose() { calls.push_back("close"); }
static void fakeframed() {}
const graphicswindow screenwindow = {fakeopen, fakedrawn, fakeclose, fakeframed};

int keyhit() { return 0; }
int stoppressed() { return stopsignalled() || keyhit(); }

void (*whileidle)();
long calendarseconds() { return 12345; }
void pausems(long ms) { calls.push_back("pause " + std::to_string(ms)); }
void sleepseconds(int s) { calls.push_back("sleep " + std::to_string(s)); }
void holdseconds(int s) { calls.push_back("hold " + std::to_string(s)); }

void gotoxy(int col, int row) {
    calls.push_back("gotoxy " + std::to_string(col) + " " + std::to_string(row));
}
void consoleflush() { calls.push_back("flush"); }
bool consoleisterminal() { return true; }
int getch() {
    calls.push_back("getch");
    return 'x';
}

void resetgfx(const settings &defaults, snaillook look) {
    closegraph();
    testrun.screen.reset(nullptr);
    testrun.cfg = defaults;
    testrun.world = worldstate{};
    testrun.random = randomsource{};
    testrun.look = look;
    std::memset(framebuffer, 0, sizeof framebuffer);
    calls.clear();
    windowrefusal = nullptr;
    drawncount = 0;
}

}  // namespace quib
