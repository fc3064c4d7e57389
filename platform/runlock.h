// The locks of the files a run writes: one run at a time may write a
// file, whatever name it is reached by, and the lock lives in a file of
// its own beside it that outlives the saves' renames and goes with the run.
#pragma once
#include <string>

namespace quib {

// Why a lock was not had: what to say, and the lock file when the fault is
// the lock file's own (a folder at its name), else empty.
struct lockfault {
    std::string lockfile;
    std::string why;
};

// Holds the lock of the file name stands for after every link (even a
// link that leads to no file yet) until letgo or the exit; any user who
// may write that file may take it. The lock is a flock on
// .quibsave.HHHHHHHH.lock in the file's folder (HHHHHHHH the FNV-1a hash
// of its last name part), or on .quibsave.HHHHHHHH.1.lock, .2.lock, ...
// when that one is another file's: each holds the whole last part it
// stands for, and is made whole before it can be seen. A file at such a
// name that is no lock of ours is never written to. Gives a number for
// letgo, or -1 with why: in use by another run (with its process id when
// it can be known), the same file as one this run already holds, or the
// lock file that can't be had. Where the file system has no locks or no
// hard links, the file goes unlocked.
int runlock(const char *name, lockfault *fault);

// Lets go of a lock runlock gave, removing its file if that name still
// leads to it.
void letgo(int lock);

}  // namespace quib
