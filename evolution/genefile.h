// The gene pool file: 45 two-digit values per member, three lines of 15
// and an empty line. Read tolerantly over the random pool, written whole.
#pragma once

namespace quib {

void generead(const char *fnam);
// false (after "WRITE ERROR!!" and a pause) when the file could not be
// replaced; the old file is then left as it was.
bool genewrite(const char *fnam);

}  // namespace quib
