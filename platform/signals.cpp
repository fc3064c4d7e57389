// Stop signals only raise a flag, so the run stops at its next test point
// with the last completed year's gene pool saved. The terminal's signals
// put it back before the process dies or stops.
#include "platform/signals.h"

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <mutex>

namespace quib {

// Atomics, not just volatile: the rounds of a year may test them on
// threads other than the one the handler runs on.
static std::atomic<int> stopped;  // stop signals so far, up to a hundred
static std::atomic<int> firstsignal;
static_assert(std::atomic<int>::is_always_lock_free, "a handler may only touch lock-free atomics");
static void (*volatile giveterminal)();
static void (*volatile taketerminal)();

// A handler can break in between a failed call and the look at its errno,
// so each one leaves errno as it found it.
struct keeperrno {
    const int saved = errno;
    ~keeperrno() { errno = saved; }
};

static void onstop(int sig) {
    const keeperrno keep;
    if (!firstsignal.load()) firstsignal.store(sig);
    const int before = stopped.load();
    if (before < 100) stopped.store(before + 1);
}

static void handle(int sig, void (*handler)(int)) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a pause in progress ends early
    sigaction(sig, &sa, nullptr);
}

void catchstopsignals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) handle(sig, onstop);
    // Output to a closed pipe must not kill the run before its pool is saved.
    handle(SIGPIPE, SIG_IGN);
}

int stopsignalled() { return stopped.load(std::memory_order_relaxed) > 0; }
int stopsignals() { return stopped.load(); }
int firststopsignal() { return firstsignal.load(); }

// The stop signals are held back while the flag is looked at and let in
// only inside ppoll, so one that comes just before the wait is not missed.
bool waitinput(int fd) {
    sigset_t stops, was;
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
    sigprocmask(SIG_BLOCK, &stops, &was);
    struct pollfd p = {fd, POLLIN, 0};
    int ready = -1;
    while (!stopped) {
        ready = ppoll(&p, 1, nullptr, &was);
        if (ready >= 0 || errno != EINTR) break;
    }
    sigprocmask(SIG_SETMASK, &was, nullptr);
    return !stopped && ready > 0;
}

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
    const keeperrno keep;
    if (giveterminal) giveterminal();
    defaultaction(sig);
}

// Ctrl-Z: the shell gets its terminal back while we are stopped; the stop
// happens inside defaultaction, and on continuing we take it again.
static void onsuspend(int) {
    const keeperrno keep;
    if (giveterminal) giveterminal();
    defaultaction(SIGTSTP);
    handle(SIGTSTP, onsuspend);
}

static void oncontinue(int) {
    const keeperrno keep;
    if (taketerminal) taketerminal();
}

static std::atomic<bool> interruptflag;
static struct sigaction hostinterrupt;  // written only while no handler of ours is in
static std::mutex holding;
static int holds;  // under holding
static bool lent;  // the first hold put ours in

static void oninterrupt(int sig, siginfo_t *info, void *context) {
    const keeperrno keep;
    interruptflag.store(true);
    if (hostinterrupt.sa_flags & SA_SIGINFO)
        hostinterrupt.sa_sigaction(sig, info, context);
    else
        hostinterrupt.sa_handler(sig);
}

void holdinterrupt() {
    const std::lock_guard<std::mutex> hold(holding);
    if (holds++) return;
    interruptflag.store(false);
    struct sigaction host;
    sigaction(SIGINT, nullptr, &host);
    lent =
        (host.sa_flags & SA_SIGINFO) || (host.sa_handler != SIG_IGN && host.sa_handler != SIG_DFL);
    if (!lent) return;
    hostinterrupt = host;
    struct sigaction sa = host;
    sa.sa_sigaction = oninterrupt;
    sa.sa_flags = host.sa_flags | SA_SIGINFO;
    sigaction(SIGINT, &sa, nullptr);
}

void releaseinterrupt() {
    const std::lock_guard<std::mutex> hold(holding);
    if (--holds || !lent) return;
    sigaction(SIGINT, &hostinterrupt, nullptr);
    lent = false;
}

bool interrupted() { return interruptflag.load(std::memory_order_relaxed); }
bool takeinterrupt() { return interruptflag.exchange(false); }

static volatile sig_atomic_t resized;

static void onresize(int) {
    const keeperrno keep;
    resized = 1;
}

void catchresize() {
    struct sigaction sa = {};
    sa.sa_handler = onresize;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
}

// Cleared before the caller reads the size, so a resize after that read
// raises the flag again.
bool resizesignalled() {
    if (!resized) return false;
    resized = 0;
    return true;
}

void catchterminalsignals(void (*giveback)(), void (*takeback)()) {
    giveterminal = giveback;
    taketerminal = takeback;
    for (int sig : {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) handle(sig, onfatal);
    handle(SIGCONT, oncontinue);
    handle(SIGTSTP, onsuspend);
}

}  // namespace quib
