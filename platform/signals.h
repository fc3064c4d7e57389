// Every signal the programs handle, on sigaction. SIGINT, SIGTERM and
// SIGHUP stop the run like a key: at the next test point, with the gene
// pool saved. Fatal signals and Ctrl-Z give the terminal back first.
#pragma once

namespace quib {

void catchstopsignals();
int stopsignalled();
// How many stop signals came (at most 100): a second one also ends the
// waits that the first leaves alone.
int stopsignals();
// The first stop signal's number, 0 while none came.
int firststopsignal();
// Waits until fd has input (true) or a stop signal came (false); also
// false at once when one came before.
bool waitinput(int fd);

// giveback puts the terminal as it was found, takeback sets it up again;
// both must be async-signal-safe, and errno they change is put back. On
// SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE and SIGILL giveback runs
// before the default action; on Ctrl-Z it runs before the stop and
// takeback after the continue.
void catchterminalsignals(void (*giveback)(), void (*takeback)());

// For a host that keeps SIGINT for a handler of its own (the Python
// module): from holdinterrupt to its releaseinterrupt a SIGINT raises the
// flag that interrupted reads, then reaches the host's handler as it would
// have. Holds nest, from any thread; the first clears the flag and the
// last puts the host's handler back. A SIGINT ignored or left to its
// default action stays so.
void holdinterrupt();
void releaseinterrupt();
bool interrupted();
// Lowers the flag: whether it was raised.
bool takeinterrupt();

// SIGWINCH only raises a flag (calls it breaks off are taken up again);
// resizesignalled says whether one came since it last asked.
void catchresize();
bool resizesignalled();

}  // namespace quib
