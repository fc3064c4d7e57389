// Score table, year line of the run log, and the pause between years.
#include "evolution/report.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/display.h"
#include "core/run.h"
#include "platform/clock.h"
#include "platform/filecheck.h"

namespace quib {

// The first failure ends the log.
static void logwritten(runlog &log) { appended(log.logfile, log.error); }

static void reportlog(const runlog &log) {
    std::fprintf(stderr, "Error writing logfile %s: %s.\n", log.genelog.c_str(),
                 std::strerror(log.error));
}

static std::string logerror(const char *doing, const runlog &log, const char *why) {
    return std::string("Error ") + doing + " logfile " + log.genelog + ": " + why + ".\n";
}

failure openlog(runlog &log, const settings &cfg, int argc, char **argv, count resumedat) {
    log.genelog = std::string(cfg.genefile) + ".log";
    const char *why = nullptr;
    bool unfinished = false;
    log.logfile = appendregular(log.genelog.c_str(), &unfinished, &why);
    if (!log.logfile) return refusal(logerror("opening", log, why));
    log.error = 0;
    // A line a full disk cut off is ended, so the header starts a line.
    if (unfinished) std::fputc('\n', log.logfile);
    if (resumedat < 0)
        std::fputs("new run, options:", log.logfile);
    else
        std::fprintf(log.logfile, "resumed run at year %lld, options:", (long long)resumedat);
    for (int i = 1; i < argc; i++) std::fprintf(log.logfile, " %s", argv[i]);
    std::fputs("\n", log.logfile);
    logwritten(log);
    if (log.error) {
        failure f = refusal(logerror("writing", log, std::strerror(log.error)));
        log.error = 0;
        return f;
    }
    return {};
}

bool closelog(runlog &log) {
    if (log.logfile && std::fclose(log.logfile) != 0 && !log.error) log.error = errno ? errno : EIO;
    log.logfile = nullptr;
    if (!log.error) return true;
    reportlog(log);
    log.error = 0;
    return false;
}

count averagescore(count sum, count members) { return (sum + members / 2) / members; }

// sum * 100 / (months * fieldsize), truncated, without forming sum * 100.
count percenteaten(count sum, count rounds, count cells) {
    count d = rounds * cells;
    return sum / d * 100 + sum % d * 100 / d;
}

// v right-aligned in width, as "%*lld" writes it. A year formats a line
// per member, which snprintf makes a good part of a fast year's cost.
static char *putnumber(char *p, long long v, int width) {
    char digits[24];
    int n = 0;
    unsigned long long u =
        v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    // Scores and member numbers fit 32 bits, where a division is cheaper.
    for (; u > 0xFFFFFFFFu; u /= 10) digits[n++] = char('0' + u % 10);
    // Two digits a division, lowest first.
    static const char pairs[] =
        "000102030405060708091011121314151617181920212223242526272829303132333435363738394041424344"
        "4546474849"
        "505152535455565758596061626364656667686970717273747576777879808182838485868788899091929394"
        "9596979899";
    uint32_t w = uint32_t(u);
    for (; w >= 100; w /= 100) {
        const uint32_t r = w % 100;
        digits[n++] = pairs[2 * r + 1];
        digits[n++] = pairs[2 * r];
    }
    if (w >= 10) {
        digits[n++] = pairs[2 * w + 1];
        digits[n++] = pairs[2 * w];
    } else {
        digits[n++] = char('0' + w);
    }
    if (v < 0) digits[n++] = '-';
    for (int k = n; k < width; k++) *p++ = ' ';
    while (n) *p++ = digits[--n];
    return p;
}

template <size_t n>
static char *puttext(char *p, const char (&s)[n]) {
    std::memcpy(p, s, n - 1);
    return p + n - 1;
}

void printscores(runstate &run, runlog &log, int32_t third, int32_t lastones) {
    const settings &cfg = run.cfg;
    const worldstate &world = run.world;
    // A score line is at most 2 + 11 + 7 + 11 + 9 + 20 + 7 characters.
    char line[81];
    const bool seen = world.seen;
    if (seen) statbegin(run);
    count sum = 0;
    for (int32_t i = 0; i < cfg.poolsize; i++) {
        sum += world.genescore[i].score;
        if (!seen) continue;  // the log still wants the sum
        int mark = i < third ? 2 : i < lastones ? 1 : 0;
        // "  %4d. gene %3d  scores %4lld  (%d)  "
        char *p = puttext(line, "  ");
        p = putnumber(p, i, 4);
        p = puttext(p, ". gene ");
        p = putnumber(p, world.genescore[i].number, 3);
        p = puttext(p, "  scores ");
        p = putnumber(p, world.genescore[i].score, 4);
        p = puttext(p, "  (");
        *p++ = char('0' + mark);
        p = puttext(p, ")  ");
        *p = '\0';
        statprint(run, line);
    }
    const count percent = percenteaten(sum, cfg.months, world.fieldsize);
    const count average = averagescore(sum, cfg.poolsize);
    // "    Average score is %lld  (%lld%%)  "
    char *p = puttext(line, "    Average score is ");
    p = putnumber(p, average, 0);
    p = puttext(p, "  (");
    p = putnumber(p, percent, 0);
    p = puttext(p, "%)  ");
    *p = '\0';
    if (seen) {
        stattotal(run, line);
        statend(run);
    }
    if (cfg.makelog && log.logfile) {
        std::fprintf(log.logfile, "year %-4lld top %-4lld avg %-4lld perc %-3lld\n",
                     (long long)world.year, (long long)world.genescore[0].score, (long long)average,
                     (long long)percent);
        logwritten(log);
    }
    if (cfg.sleeptime) sleepseconds(cfg.sleeptime);
}

}  // namespace quib
