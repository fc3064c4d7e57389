// The program's outer loop: settings, seed, grid test, log, display, years
// until a stop, then the gene pool back to its file.
#pragma once

namespace quib {

struct programprofile;

// Runs the program of this profile; does not return.
[[noreturn]] void quibmain(const programprofile &p, int argc, char **argv);
void doit();
[[noreturn]] void die();

}  // namespace quib
