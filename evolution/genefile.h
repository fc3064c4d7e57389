// The gene pool file: 45 two-digit values per member, three lines of 15
// and an empty line. Read tolerantly over the random pool, written whole.
#pragma once
#include <cstdint>
#include <string>

#include "core/types.h"

namespace quib {

// What a file holds that a pool of a given size does not read: the
// members it held when they were more, or text after the values read.
struct poolsurplus {
    int32_t members = 0;  // 0: no more than the pool reads
    bool text = false;
    explicit operator bool() const { return members || text; }
};

// The pool is the members it fills or writes, poolsize of them.
void generead(const char *fnam, genom *pool, int32_t poolsize);
// false (after "WRITE ERROR!!" and a pause) when the file could not be
// replaced; the old file is then left as it was, and a copy of the pool
// is saved in the temporary folder or, failing that, the home folder, or
// written to stderr. With a surplus the old file is kept as fnam.bak
// first, and that said once the new file is in place.
bool genewrite(const char *fnam, const genom *pool, int32_t poolsize,
               const poolsurplus &surplus = {});
// genewrite's save alone, saying nothing and copying nothing elsewhere:
// false with why, the old file left as it was; with a surplus the old file
// is kept first, under the name kept says (empty when nothing was kept).
bool genesave(const char *fnam, const genom *pool, int32_t poolsize, const poolsurplus &surplus,
              std::string *kept, const char **why);
// The pool as it stands written whole to fnam, the safe way, for a copy
// beside the run's own file: nothing is kept and no copy made elsewhere
// when it fails. False with why.
bool genesnapshot(const char *fnam, const genom *pool, int32_t poolsize, const char **why);
// Why the pool can't go to fnam, or null when it can: the name must not
// be written, the file can't be replaced, or it holds text that is no
// gene pool (its first word is no number). Run before anything is
// written, so a long run is not lost at its end, nor a file of notes
// overwritten. surplus says what a pool of poolsize would leave unread.
const char *genecheck(const char *fnam, int32_t poolsize, poolsurplus *surplus);

}  // namespace quib
