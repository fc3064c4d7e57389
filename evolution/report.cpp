// Score table, year line of the run log, and the pause between years.
#include "evolution/report.h"
#include "core/quit.h"
#include "core/settings.h"
#include "core/world.h"
#include "display/display.h"
#include "platform/clock.h"
#include <cstdlib>
#include <cstring>

char *genelog;
FILE *logfile;

void openlog(int argc, char **argv) {
    size_t n = std::strlen(genefile);
    std::free(genelog);   // tests open a log more than once in one process
    genelog = static_cast<char *>(std::malloc(n + 10));
    if (!genelog) quit(1);
    std::memcpy(genelog, genefile, n);
    std::memcpy(genelog + n, ".log", 5);
    logfile = std::fopen(genelog, "a");
    if (!logfile) {
        std::fprintf(stderr, "Error opening logfile %s.\n", genelog);
        quit(1);
    }
    std::fputs("new run, options:", logfile);
    for (int i = 1; i < argc; i++) std::fprintf(logfile, " %s", argv[i]);
    std::fputs("\n", logfile);
    std::fflush(logfile);
}

void closelog() {
    if (logfile) std::fclose(logfile);
    logfile = nullptr;
}

count averagescore(count sum, count members) { return (sum + members / 2) / members; }

// sum * 100 / (months * fieldsize), truncated, without forming sum * 100.
count percenteaten(count sum, count rounds, count cells) {
    count d = rounds * cells;
    return sum / d * 100 + sum % d * 100 / d;
}

void printscores(int32_t third, int32_t lastones) {
    char line[81];
    statbegin();
    count sum = 0;
    for (int32_t i = 0; i < poolsize; i++) {
        sum += genescore[i].score;
        int mark = i < third ? 2 : i < lastones ? 1 : 0;
        std::snprintf(line, sizeof line, "  %4d. gene %3d  scores %4lld  (%d)  ", int(i),
                      int(genescore[i].number), (long long)genescore[i].score, mark);
        statprint(line);
    }
    const count percent = percenteaten(sum, months, fieldsize);
    const count average = averagescore(sum, poolsize);
    std::snprintf(line, sizeof line, "    Average score is %lld  (%lld%%)  ", (long long)average,
                  (long long)percent);
    stattotal(line);
    statend();
    if (makelog && logfile) {
        std::fprintf(logfile, "year %-4lld top %-4lld avg %-4lld perc %-3lld\n", (long long)year,
                     (long long)genescore[0].score, (long long)average, (long long)percent);
        std::fflush(logfile);
    }
    if (sleeptime) sleepseconds(sleeptime);
}
