// The process's one way out, which only the programs take: the simulation
// and the displays hand what went wrong back to them. How it ends is the
// process's, not a run's; the page sets the hook to hear of the end.
#pragma once

namespace quib {

extern void (*quithook)(int status);
// What the program still writes on any way out, before the hook; run once.
extern void (*lastwords)(int status);
[[noreturn]] void quit(int status);

}  // namespace quib
