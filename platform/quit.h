// Every fatal condition ends the process here: how it ends is the
// process's, not a run's. Tests and the fuzzers set the hook so that an
// exit becomes something they can catch.
#pragma once

namespace quib {

extern void (*quithook)(int status);
// What the program still writes on any way out, before the hook; run once.
extern void (*lastwords)(int status);
[[noreturn]] void quit(int status);

}  // namespace quib
