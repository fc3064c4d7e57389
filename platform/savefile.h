// Replacing a file whole: the new contents go to a fresh file beside the
// old one, which is renamed over it only when every write succeeded, so
// a crash, a full disk or a kill never leaves a truncated file.
#pragma once
#include <cstdio>
#include <string>

namespace quib {

struct savefile;

// Whether name could be replaced: not a folder, not read-only, and a
// temporary file can be made beside it (one is made and removed). False
// with the reason in why.
bool savecheck(const char *name, const char **why);

// The mode a file that replaces target gets: target's own, or what a new
// file would get.
unsigned replacementmode(const char *target);

// A stream to write the new contents to; null (with the reason in why)
// when even that can't be had. The temporary file is named
// .quibsave.HHHHHHHH.XXXXXX beside the file (HHHHHHHH the FNV-1a hash of
// the file's own name, in hex) and held locked with flock while in use;
// leftovers of earlier saves of the same file that nobody holds are
// removed first.
savefile *savebegin(const char *name, const char **why);
// A fresh file quib-NAME-XXXXXX in $TMPDIR (or /tmp), never one that is
// there already, for a copy when name itself can't be saved. where is the
// copy's name, or the folder when none could be made.
savefile *saveaside(const char *name, std::string *where, const char **why);
FILE *savestream(savefile *f);
// Gives up: the new file is removed and the old one stays. Frees f.
void savecancel(savefile *f);
// Closes and puts the file in place; on failure the old file stays, the
// new one is removed and why says what went wrong. Frees f either way.
bool savecommit(savefile *f, const char **why);

}  // namespace quib
