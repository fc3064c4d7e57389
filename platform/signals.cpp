// Stop signals only raise a flag, so the run stops at its next test point
// with the last completed year's gene pool saved. The terminal's signals
// put it back before the process dies or stops.
#include "platform/signals.h"
#include <csignal>
#include <initializer_list>

namespace quib {

static volatile sig_atomic_t stopped;
static void (*volatile giveterminal)();
static void (*volatile taketerminal)();

static void onstop(int) { stopped = 1; }

static void handle(int sig, void (*handler)(int)) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;   // no restart: a pause in progress ends early
    sigaction(sig, &sa, nullptr);
}

void catchstopsignals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) handle(sig, onstop);
    // Output to a closed pipe must not kill the run before its pool is saved.
    handle(SIGPIPE, SIG_IGN);
}

int stopsignalled() { return stopped; }

// Takes the default action of sig now: the handler that calls this runs
// with sig blocked, so it is unblocked first.
static void defaultaction(int sig) {
    handle(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

static void onfatal(int sig) {
    if (giveterminal) giveterminal();
    defaultaction(sig);
}

// Ctrl-Z: the shell gets its terminal back while we are stopped; the stop
// happens inside defaultaction, and on continuing we take it again.
static void onsuspend(int) {
    if (giveterminal) giveterminal();
    defaultaction(SIGTSTP);
    handle(SIGTSTP, onsuspend);
}

static void oncontinue(int) {
    if (taketerminal) taketerminal();
}

void catchterminalsignals(void (*giveback)(), void (*takeback)()) {
    giveterminal = giveback;
    taketerminal = takeback;
    for (int sig : {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) handle(sig, onfatal);
    handle(SIGCONT, oncontinue);
    handle(SIGTSTP, onsuspend);
}

}  // namespace quib
