// The gene pool file: 45 two-digit values per member, three lines of 15
// and an empty line. Read tolerantly over the random pool, written whole.
#pragma once

namespace quib {

void generead(const char *fnam);
// false (after "WRITE ERROR!!" and a pause) when the file could not be
// replaced; the old file is then left as it was, and a copy of the pool
// is saved in the temporary folder when that can be done.
bool genewrite(const char *fnam);
// Why the pool can't go to fnam, or null when it can: the file can't be
// replaced, or it holds text that is no gene pool (its first word is no
// number). Run before anything is written, so a long run is not lost at
// its end, nor a file of notes overwritten.
const char *genecheck(const char *fnam);

}  // namespace quib
