// The program's outer loop: settings, seed, grid test, log, display, years
// until a stop, then the gene pool back to its file.
#pragma once

int quibmain(int argc, char **argv);
void doit();
[[noreturn]] void die();
int stoppressed();
