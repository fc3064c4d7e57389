// One row of the scaling table: quibrun years, unrecorded, with the
// options on the command line (quibrun's), run for at least a second and
// at least one year; prints the median year's nanoseconds per snail-step
// and the process's peak resident size in KB.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/profile.h"
#include "bench/benchrun.h"
#include "cli/options.h"
#include "core/run.h"
#include "core/stoptest.h"
#include "evolution/report.h"
#include "evolution/year.h"

namespace quib {

int stoppressed() { return 0; }

// The kernel's own high-water mark where it has one: the peak a parent
// reads for its child may be the parent's, from before the exec.
static long peakkb() {
    if (std::FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kb = -1;
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
        std::fclose(f);
        if (kb >= 0) return kb;
    }
    struct rusage u;
    return getrusage(RUSAGE_SELF, &u) == 0 ? u.ru_maxrss : -1;
}

}  // namespace quib

int main(int argc, char **argv) {
    using namespace quib;
    using clock = std::chrono::steady_clock;
    runstate run;
    runlog log;
    benchrun(run, [&](settings &cfg) {
        cfg.genefile = "bench";
        const parseoutcome o = dooptions(cfg, argc, argv, profile.options, profile.wholenumbers);
        if (o.how != parseoutcome::read) {
            std::fputs(o.text.c_str(), o.how == parseoutcome::shown ? stdout : stderr);
            std::exit(o.status());
        }
    });
    const settings &cfg = run.cfg;
    const int64_t snails = run.world.numplayers;
    const int64_t rounds = (cfg.poolsize + snails - 1) / snails;
    const int64_t days = int64_t(cfg.tijdfactor) * cfg.begindist * cfg.begindist + 1;
    const double steps = double(cfg.months) * double(rounds * snails) * double(days);
    std::vector<double> years;
    inturn alone;
    const clock::time_point start = clock::now();
    do {
        const clock::time_point t = clock::now();
        oneyear(run, log, false, alone);
        years.push_back(std::chrono::duration<double, std::nano>(clock::now() - t).count());
    } while (clock::now() - start < std::chrono::seconds(1));
    std::nth_element(years.begin(), years.begin() + years.size() / 2, years.end());
    std::printf("%.2f %ld\n", years[years.size() / 2] / steps, peakkb());
    return 0;
}
