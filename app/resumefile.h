// NAME.resume beside quibrun's pool: what going on from the pool as last
// saved needs that the pool file does not hold (the random state, the years
// completed, the snapshots' count, every setting), tied to the pool by its
// SHA-256 so that a resume from any other pool is refused.
#pragma once
#include <cstdint>
#include <string>

#include "cli/options.h"
#include "core/settings.h"

namespace quib {

// Where a run stands between two years.
struct resumepoint {
    bool on = false;  // the run goes on from one
    uint32_t random = 0;
    int64_t years = 0;     // completed, as the year lines number them
    int64_t snapbase = 0;  // the pool's years before the run, its snapshots' count
    // The record's line (from 1) of the run it continues; 0 when none is found.
    int64_t recordline = 0;
};

inline std::string resumename(const char *genefile) { return std::string(genefile) + ".resume"; }

// Reads cfg's pool's resume file into at and checks it against cfg (all
// but -j, -yrs and -res) and the pool file as it is now. Empty when it
// holds, else the reason, as "NAME.resume: reason" would say it.
std::string resumeread(const settings &cfg, const optstruct *own, resumepoint &at);
// Replaces the resume file of cfg's pool, after the pool file was saved:
// at, cfg's settings as given and the pool file's hash. False with why.
bool resumewrite(const settings &cfg, const optstruct *own, const resumepoint &at,
                 std::string *why);

}  // namespace quib
