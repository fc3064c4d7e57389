// Stop signals only raise a flag; the run stops at its next test point so
// that the last completed year's gene pool is saved.
#include "platform/stopsignals.h"
#include <csignal>
#include <initializer_list>

static volatile sig_atomic_t stopped;

static void onstop(int) { stopped = 1; }

void catchstopsignals() {
    struct sigaction sa = {};
    sa.sa_handler = onstop;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;   // no restart: a pause in progress ends early
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    // Output to a closed pipe must not kill the run before its pool is saved.
    std::signal(SIGPIPE, SIG_IGN);
}

int stopsignalled() { return stopped; }
