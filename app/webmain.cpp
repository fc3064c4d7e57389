// quibweb: quibgfx's run in a web page, with quibgfx's profile. Its steps
// watch the run, so that the page can keep what the run has done when it
// is hidden or closed in the middle of a year, and draw only the years the
// page's window would show; and the page checks a pool here before it
// takes one in.
#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "app/driver.h"
#include "app/profile.h"
#include "evolution/genefile.h"
#include "platform/quit.h"
#include "platform/window_web.h"

extern "C" void quibpageended();

namespace quib {

namespace {

// The page's steps, and what the page asks of the run while it waits.
class pagesteps final : public runsteps {
   public:
    bool begun = false;  // a year has begun: the pool is the last completed year's
    long logkept = -1;   // bytes of the log as the year in progress found it

    stepoutcome started(programrun &p) override {
        const settings &cfg = p.run.cfg;
        if (cfg.makelog) logname = std::string(cfg.genefile) + ".log";
        return {};
    }

    // The pool is not touched until a year has its scores, and the log gets
    // the year's line just before: what the log held as the year began goes
    // with the pool.
    bool nextyear(programrun &p) override {
        begun = true;
        if (p.run.cfg.makelog) logkept = logsize();
        return true;
    }

    // Drawn only where the page's window would show it.
    bool shown(programrun &) override { return windowyear(); }

   private:
    std::string logname;
    // Looked at every year, so through a descriptor of its own, whose end is
    // found without looking the name up again.
    int logfd = -1;

    long logsize() {
        if (logfd < 0) logfd = open(logname.c_str(), O_RDONLY | O_CLOEXEC);
        return logfd >= 0 ? long(lseek(logfd, 0, SEEK_END)) : -1;
    }
};

std::unique_ptr<runsteps> makepagesteps() { return std::make_unique<pagesteps>(); }

// The running program's page steps, null before the run has them.
pagesteps *pageof(programrun *p) { return p ? dynamic_cast<pagesteps *>(p->steps.get()) : nullptr; }

// Whatever ends the run, the page hears of it with everything written.
void ended(int) {
    std::fflush(stdout);
    std::fflush(stderr);
    quibpageended();
}

}  // namespace

}  // namespace quib

extern "C" {

// The pool of the last completed year written to /kept; the length of the
// log that goes with it, -1 without a log, or -2 when no year has begun
// (nothing to keep: the pool file is as the run found it). The page calls
// it while the run waits, which rules out arguments that need the stack.
EMSCRIPTEN_KEEPALIVE long quibwebsnapshot() {
    using namespace quib;
    programrun *const p = runningprogram();
    const pagesteps *const page = pageof(p);
    if (!page || !page->begun) return -2;
    const settings &cfg = p->run.cfg;
    if (!genewrite("/kept", p->run.world.genepool.get(), cfg.poolsize)) return -2;
    return cfg.makelog ? page->logkept : -1;
}

// Whether the pool file held more than this run reads, as the driver found
// at the start: the page keeps the file as a stop would, before it stores
// the run's pool over it.
EMSCRIPTEN_KEEPALIVE int quibwebsurplus() {
    const quib::programrun *const p = quib::runningprogram();
    return p && bool(p->surplus);
}

// Years completed in this run.
EMSCRIPTEN_KEEPALIVE long quibwebyears() {
    const quib::programrun *const p = quib::runningprogram();
    return p ? long(p->run.world.year) : -1;
}

// Why name can't be taken as a pool, as a run would say at its start, or
// null. A file with no value in it, which a run reads as no pool at all,
// would put a random pool in place of the one it replaces: it is refused
// as a file that is no gene pool.
EMSCRIPTEN_KEEPALIVE const char *quibwebpoolcheck(const char *name, int poolsize) {
    quib::poolsurplus s;
    const char *why = quib::genecheck(name, poolsize, &s);
    if (why) return why;
    FILE *f = std::fopen(name, "rb");
    if (!f) return nullptr;
    int c;
    do c = std::getc(f);
    while (c != EOF && std::isspace(c));
    std::fclose(f);
    return c == EOF ? "Not a gene pool file" : nullptr;
}

}  // extern "C"

int main(int argc, char **argv) {
    // The browser's process starts with a mask that takes every permission
    // away, so a saved pool could not be read back: the usual one instead.
    umask(022);
    quib::programprofile web = quib::profile;
    web.steps = quib::makepagesteps;
    quib::quithook = quib::ended;
    quib::quibmain(web, argc, argv);
}
