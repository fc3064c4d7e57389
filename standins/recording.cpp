// The recording display and the fake keyboard and clock.
#include "standins/recording.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "core/display.h"
#include "core/stoptest.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/signals.h"

namespace quib {

runstate testrun;
settings &cfg = testrun.cfg;
worldstate &world = testrun.world;
runlog testlog;

std::vector<std::string> displaylog;
bool recording = true;
std::function<int()> keyscript;

static void rec(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void rec(const char *fmt, ...) {
    if (!recording) return;
    char s[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(s, sizeof s, fmt, ap);
    va_end(ap);
    displaylog.emplace_back(s);
}

struct screenstate {};
void freescreen(screenstate *s) { delete s; }

failure fieldinit(runstate &run) {
    if (run.cfg.scrxdimen == -1) run.cfg.scrxdimen = 80;
    if (run.cfg.scrydimen == -1) run.cfg.scrydimen = 22;
    rec("fieldinit");
    return {};
}
void fieldexit(runstate &) { rec("fieldexit"); }
void fieldclear(runstate &) { rec("fieldclear"); }
void fieldrefresh(runstate &) { rec("fieldrefresh"); }
void fieldupd(runstate &, int16_t x, int16_t y, char c) { rec("fieldupd %d %d %c", x, y, c); }
void quibupd(runstate &, int16_t x, int16_t y, int16_t c) {
    rec("quibupd %d %d %c", x, y, char(c));
}
void fieldtitles(runstate &run) {
    rec("fieldtitles %lld %lld %lld", (long long)run.world.year, (long long)run.world.month,
        (long long)run.world.offset);
}
void fielddayupdate(runstate &run) { rec("fielddayupdate %lld", (long long)run.world.day); }
void statbegin(runstate &) { rec("statbegin"); }
void statprint(runstate &, const char *s) { rec("statprint %s", s); }
void stattotal(runstate &, const char *s) { rec("stattotal %s", s); }
void statend(runstate &) { rec("statend"); }

int stoppressed() { return stopsignalled() || keyhit(); }

int keyhit() {
    rec("key?");
    return keyscript ? keyscript() : 0;
}

void (*whileidle)();
long calendarseconds() { return 12345; }
double monotonicseconds() { return 0; }
void pausems(long ms) { rec("pause %ld", ms); }
void sleepseconds(int s) { rec("sleep %d", s); }
void holdseconds(int s) { rec("hold %d", s); }

void resetworld() {
    testrun.cfg = settings{};
    testrun.world = worldstate{};
    testrun.random = randomsource{};
    testrun.look = snaillook::letter;
    testlog = runlog{};
    displaylog.clear();
    recording = true;
    keyscript = nullptr;
}

std::vector<std::string> logged(const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &l : displaylog)
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
}

void buildworld(int x, int y, int d, int pool) {
    cfg.xsize = setting(x);
    cfg.ysize = setting(y);
    cfg.begindist = setting(d);
    cfg.poolsize = setting(pool);
    if (initvars(testrun)) throw std::bad_alloc();
    for (int m = 0; m < pool; m++)
        for (int j = 0; j < genecount; j++) world.genepool[m].table[j] = 50;
    for (int32_t i = 0; i < world.fieldsize; i++) world.playfield[i] = 1;
}

}  // namespace quib
