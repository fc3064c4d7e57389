// The character screen on an ECMA-48 terminal. Output is collected in a
// buffer and written out at every pause, keyboard test and exit, so a
// round costs a few writes instead of one per character.
#include "platform/console.h"
#include "platform/signals.h"
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace quib {

static char buffer[1 << 16];
static size_t used;

static bool gone;   // nobody reads standard output any more

static void writeall(const char *p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(STDOUT_FILENO, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EPIPE || errno == EIO || errno == ENXIO)) gone = true;
        if (w <= 0) return;   // a closed or hung-up terminal loses the picture, not the run
        p += w;
        n -= size_t(w);
    }
}

bool consolegone() { return gone; }

bool consoleisterminal() { return isatty(STDOUT_FILENO); }

void consolesize(int *cols, int *rows) {
    struct winsize ws;
    const bool known = isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 &&
                       ws.ws_col > 0 && ws.ws_row > 0;
    *cols = known ? ws.ws_col : 80;
    *rows = known ? ws.ws_row : 24;
}

void consoleflush() {
    std::fflush(stdout);
    writeall(buffer, used);
    used = 0;
}

static void put(const char *s, size_t n) {
    if (used + n > sizeof buffer) consoleflush();
    if (n > sizeof buffer) return writeall(s, n);
    std::memcpy(buffer + used, s, n);
    used += n;
}

void gotoxy(int col, int row) {
    char s[32];
    int n = std::snprintf(s, sizeof s, "\033[%d;%dH", row, col);
    put(s, size_t(n));
}

void putch(int c) {
    char ch = char(c);
    put(&ch, 1);
}

void cputs(const char *s) { put(s, std::strlen(s)); }
void clrscr() { put("\033[2J\033[H", 7); }
void highvideo() { put("\033[1m", 4); }
void normvideo() { put("\033[0m", 4); }

// The terminal as we found it, and whether we have changed it.
static struct termios saved;
static volatile sig_atomic_t changed;
static volatile sig_atomic_t open_;

static void restoreterminal() {
    if (changed) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    changed = 0;
}

static void rawterminal() {
    struct termios t = saved;
    t.c_lflag &= tcflag_t(~(ICANON | ECHO));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0) changed = 1;
}

static const char showcursor[] = "\033[?25h";
static const char hidecursor[] = "\033[?25l";

// The terminal back as it was found, for a fatal signal or Ctrl-Z; only
// async-signal-safe calls.
static void giveback() {
    if (changed) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    changed = 0;
    if (::write(STDOUT_FILENO, showcursor, sizeof showcursor - 1) < 0) {}
}

// Continuing after Ctrl-Z while the field is shown.
static void takeback() {
    if (open_ && isatty(STDIN_FILENO)) {
        rawterminal();
        if (::write(STDOUT_FILENO, hidecursor, sizeof hidecursor - 1) < 0) {}
    }
}

static void atend() { consoleclose(); }

void consoleopen() {
    static bool registered;
    if (!registered) {
        registered = true;
        std::atexit(atend);
        catchterminalsignals(giveback, takeback);
    }
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) rawterminal();
    put(hidecursor, sizeof hidecursor - 1);
    open_ = true;
}

void consoleclose() {
    if (open_) put(showcursor, sizeof showcursor - 1);
    open_ = false;
    consoleflush();
    restoreterminal();
}

int getch() {
    consoleflush();
    if (!isatty(STDIN_FILENO)) return 0;
    struct termios before;
    bool raw = false;
    if (tcgetattr(STDIN_FILENO, &before) == 0) {
        struct termios t = before;
        t.c_lflag &= tcflag_t(~(ICANON | ECHO));
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        raw = tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
    }
    unsigned char c = 0;
    ssize_t n = 0;
    // A stop signal ends the wait, as it ends every other.
    while (waitinput(STDIN_FILENO) && (n = ::read(STDIN_FILENO, &c, 1)) < 0 && errno == EINTR) {}
    if (raw) tcsetattr(STDIN_FILENO, TCSANOW, &before);
    return n == 1 ? c : 0;
}

}  // namespace quib
