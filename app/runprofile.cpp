// quibrun: quibtty's field, pool and options without a screen, no pause
// between years, plus -el, -yrs, -gif and -j. It stops after -yrs years or
// on a signal, records every -gif'th year as the graphics program draws it,
// and plays the rounds of the other years on -j threads.
#include <cstdio>
#include <string>

#include "app/descent.h"
#include "app/driver.h"
#include "app/profile.h"
#include "app/progress.h"
#include "app/resumefile.h"
#include "app/yeartable.h"
#include "core/display.h"
#include "core/run.h"
#include "display/graphics.h"
#include "evolution/crew.h"
#include "evolution/year.h"
#include "platform/cores.h"
#include "platform/filecheck.h"
#include "platform/gifwindow.h"
#include "platform/runlock.h"
#include "platform/signals.h"

namespace quib {

// A constant expression, as the profile made from it must be.
static constexpr settings rundefaults() {
    settings s;
    s.sleeptime = 0;  // nothing is shown, so nothing to look at
    return s;
}

static const optstruct runoptions[] = {
    {&settings::blokje, 1, 20, "el", "Size of one field element"},
    {nullptr, 0, -1, "yrs", "Years to run, 0 until stopped", &settings::runyears},
    {&settings::gifevery, 0, -1, "gif", "Record every Nth year as NAME.gif, 0 for none"},
    {nullptr, 0, -1, "snap", "Keep the pool after every Nth year in NAME.snap, 0 for none",
     &settings::snapevery},
    {&settings::jobs, 1, 1024, "j", "Threads playing a year's rounds, one per core if not given"},
    {&settings::resume, 0, 1, "res", "Resume the run from NAME.resume when there, and save it"},
    {&settings::yearscsv, 0, 1, "csv", "Keep a row per year's figures in NAME.years.csv"},
    {&settings::phylogeny, 0, 2, "phy", "Keep the line of descent in NAME.phylogeny.csv, 2 all"},
    {nullptr, 0, 0, nullptr, nullptr},
};

// The display is closed first, so that no half-made recording is left
// behind.
static void runoutofmemory(runstate &run) {
    fieldexit(run);
    std::fputs("Out of memory!\n", stderr);
}
static const int tabledelay = 200;
// Without -j, a thread a core while their records fit in 2 GB: a big
// field's years don't multiply its memory unasked.
static const int64_t crewmemory = int64_t(2) << 30;

// The window of the graphics program is shown at every keyboard test of a
// round: every tenth day, or after every day's pause with -sle. A round of
// the default 31 such frames plays in about three seconds.
static int roundframedelay(const settings &cfg) {
    const count days = count(cfg.tijdfactor) * cfg.begindist * cfg.begindist + 1;
    const count shown = cfg.musleeptime == 0 ? (days + 9) / 10 : days / settings::updatefac;
    const count d = shown > 0 ? 310 / shown : 10;
    return int(d < 2 ? 2 : d > 10 ? 10 : d);
}

static bool recorded(const settings &cfg, count year) {
    return cfg.gifevery && year % cfg.gifevery == 0;
}

namespace {

// quibrun's steps, and what they keep over the run: the recording, the
// crew and the progress line.
class runalone final : public runsteps {
   public:
    stepoutcome started(programrun &p) override;
    bool nextyear(programrun &p) override;
    bool shown(programrun &p) override;
    executor *rounds(programrun &p) override;
    void stopping(programrun &p) override;
    stepoutcome status(programrun &p) override;
    void refused(programrun &p) override;

   private:
    std::string gifname;
    int framedelay = 0;  // hundredths of a second per frame of a round
    bool gifbroken = false;
    // The threads that play a year's rounds side by side, made for the
    // first year and kept to the years' end; none where the rounds go one
    // after another.
    crewhandle crew;
    bool crewmade = false;
    progressline progress;
    // The settings as given, which the resume file holds, and where the
    // years stand as the year in progress began: what a stop leaves the
    // pool at.
    settings given;
    resumepoint at;
    // The years table, and the years its rows reach: a resumed run's
    // first year is already there.
    yeartable table;
    count rowsto = 0;
    bool tablebroken = false;
    void tablerow(const runstate &run);
    // The line of descent, and the years it has taken in.
    descent line;
    count lineto = 0;
    void descentrow(const runstate &run);
};

// The year just completed into the line of descent, once, when it is kept.
void runalone::descentrow(const runstate &run) {
    if (!run.cfg.phylogeny || run.world.year <= lineto) return;
    descentyear(line, run);
    lineto = run.world.year;
}

// The year just completed, once, when the table is kept.
void runalone::tablerow(const runstate &run) {
    if (!run.cfg.yearscsv || run.world.year <= rowsto) return;
    yearrow(table, run);
    rowsto = run.world.year;
}

stepoutcome runalone::started(programrun &p) {
    const settings &cfg = p.run.cfg;
    if (cfg.gifevery) {
        gifname = std::string(cfg.genefile) + ".gif";
        const char *why = targetcheck(gifname.c_str());
        if (why) {
            std::fprintf(stderr, "%s: %s\n", gifname.c_str(), why);
            return {1, "recording not started"};
        }
        // Held for the run, as the pool is: another run may be on it.
        lockfault fault;
        if (runlock(gifname.c_str(), &fault) < 0) {
            std::fprintf(stderr, "%s: %s\n",
                         fault.lockfile.empty() ? gifname.c_str() : fault.lockfile.c_str(),
                         fault.why.c_str());
            return {1, "recording not started"};
        }
        // A recorder too big for what memory is left throws, and ends the
        // run as any other shortage does.
        if (!gifstart(gifname.c_str(), &why)) {
            std::fprintf(stderr, "Error opening GIF file %s: %s.\n", gifname.c_str(), why);
            return {1, "recording not started"};
        }
        framedelay = roundframedelay(cfg);
    }
    if (cfg.resume) {
        const std::string resume = resumename(cfg.genefile);
        if (const char *why = targetcheck(resume.c_str())) {
            std::fprintf(stderr, "%s: %s\n", resume.c_str(), why);
            return {1, "resume file not written"};
        }
    }
    if (cfg.yearscsv) {
        const char *why = nullptr;
        if (!openyears(table, cfg.genefile, &why)) {
            std::fprintf(stderr, "Error opening table %s: %s.\n", table.name.c_str(), why);
            return {1, "table not started"};
        }
    }
    rowsto = p.resumed.on ? p.resumed.years : 0;
    lineto = rowsto;
    if (cfg.phylogeny) {
        const std::string why =
            descentopen(line, cfg.genefile, cfg.phylogeny, cfg.poolsize, lineto, p.resumed.on);
        if (!why.empty()) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return {1, "phylogeny not started"};
        }
    }
    given = cfg;
    at.snapbase = p.snapbase;
    progressstart(progress, cfg.runyears, p.resumed.on ? p.resumed.years : 0);
    return {};
}

// A recorded year's frames take framedelay each; one not recorded takes
// none, nor is it drawn (shown).
bool runalone::nextyear(programrun &p) {
    const runstate &run = p.run;
    const settings &cfg = run.cfg;
    const count year = run.world.year;
    // The year just ended leaves its score table on the screen.
    if (year > 0 && recorded(cfg, year - 1)) gifshot(tabledelay);
    tablerow(run);
    descentrow(run);
    progressyear(progress, run);
    at.random = run.random.state;
    at.years = year;
    if (cfg.runyears && year >= cfg.runyears) return false;
    gifframes(recorded(cfg, year) ? framedelay : 0);
    return true;
}

// Only the years it records are shown: they are drawn for the recording.
bool runalone::shown(programrun &p) { return recorded(p.run.cfg, p.run.world.year); }

executor *runalone::rounds(programrun &p) {
    if (!crewmade) {
        crewmade = true;
        const runstate &run = p.run;
        crew = run.cfg.jobs == -1 ? makecrew(run, usablecores(), crewmemory)
                                  : makecrew(run, run.cfg.jobs);
    }
    return crew.get();
}

// The pool is written whatever became of the recording. The crew's threads
// and records go first, so that the save and the record have their memory.
void runalone::stopping(programrun &p) {
    crew.reset();
    progressend(progress);
    const char *why;
    // A year completed and no other begun (a snapshot failed) has its
    // year line, so it has its row.
    tablerow(p.run);
    descentrow(p.run);
    descentflush(line);
    if (p.run.cfg.yearscsv && !closeyears(table, &why)) {
        std::fprintf(stderr, "Error writing table %s: %s.\n", table.name.c_str(), why);
        tablebroken = true;
    }
    switch (gifstop(&why)) {
        case gifwritten:
            break;
        case gifempty:
            if (p.run.cfg.gifevery)
                std::fprintf(stderr, "No year recorded, %s not written.\n", gifname.c_str());
            break;
        case giffailed:
            std::fprintf(stderr, "Error writing GIF file %s: %s.\n", gifname.c_str(), why);
            gifbroken = true;
            break;
    }
}

// A run of -yrs years that a signal cut short has not done what it was
// asked: it ends with the shell's status for that signal, its pool saved.
stepoutcome runalone::status(programrun &p) {
    const settings &cfg = p.run.cfg;
    // After the pool: one saved between them leaves a resume file that
    // names the older pool, which is refused rather than gone on from.
    // A year completed and no other begun (a snapshot failed) ends on its
    // own random state.
    resumepoint now = at;
    if (p.run.world.year != at.years) {
        now.random = p.run.random.state;
        now.years = p.run.world.year;
    }
    std::string why;
    // Beside the pool it ends at, before the resume file that names both.
    bool linebroken = false;
    if (cfg.phylogeny && !descentsave(line, &why)) {
        std::fprintf(stderr, "Error writing phylogeny %s: %s.\n", line.name.c_str(), why.c_str());
        linebroken = true;
    }
    if (cfg.resume && !resumewrite(given, p.options, now, &why)) {
        const std::string name = resumename(cfg.genefile);
        std::fprintf(stderr, "Error writing resume file %s: %s.\n", name.c_str(), why.c_str());
        return {1, "resume file not written"};
    }
    if (linebroken) return {1, "phylogeny not written"};
    if (tablebroken) return {1, "table not written"};
    if (gifbroken) return {1, "recording not written"};
    if (cfg.runyears && p.run.world.year < cfg.runyears && firststopsignal())
        return {128 + firststopsignal(), nullptr};
    return {};
}

// The recording holds no frame yet: it goes, leaving no file; so does a
// table this start made, which holds only its header.
void runalone::refused(programrun &p) {
    const char *why;
    gifstop(&why);
    descentdrop(line);
    if (!table.file) return;
    closeyears(table, &why);
    if (table.made) {
        const std::string real = truename(yearsname(p.run.cfg.genefile).c_str());
        if (!real.empty()) removeregular(real.c_str());
    }
}

std::unique_ptr<runsteps> makerunalone() { return std::make_unique<runalone>(); }

}  // namespace

constexpr programprofile profile = {rundefaults(),  runoptions,   snaillook::heading,
                                    runoutofmemory, makerunalone, true};

}  // namespace quib
