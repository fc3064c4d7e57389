// Replacing a file whole: the new contents go to a fresh file beside the
// old one, which is renamed over it only when every write succeeded, so
// a crash, a full disk or a kill never leaves a truncated file.
#pragma once
#include <cstdio>

namespace quib {

struct savefile;

// A stream to write the new contents to; null (with the reason in why)
// when even that can't be had.
savefile *savebegin(const char *name, const char **why);
FILE *savestream(savefile *f);
// Closes and puts the file in place; on failure the old file stays, the
// new one is removed and why says what went wrong. Frees f either way.
bool savecommit(savefile *f, const char **why);

}  // namespace quib
