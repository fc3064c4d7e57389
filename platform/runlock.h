// The one run a pool may have at a time: a lock beside the file that
// outlives the saves' renames and goes with the process.
#pragma once

namespace quib {

// Holds the one lock of this process on name for as long as it lives: an
// fcntl lock on .quibsave.HHHHHHHH.lock beside the file (after links), so
// the rename of a save leaves it alone, removed again at the exit. A lock
// another process holds gives false with its process id in holder; any
// other failure false with holder 0 and why. Where the file system has no
// locks, the run goes unlocked.
bool runlock(const char *name, long *holder, const char **why);

}  // namespace quib
