// The status line: a carriage return, the text and an erase to the end of
// the row, written at once, so no newline ever scrolls the terminal.
#include "platform/statusline.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace quib {

static bool drawn;

bool statusshown() { return isatty(STDERR_FILENO); }

static void writeall(const std::string &s) {
    const char *p = s.data();
    size_t n = s.size();
    while (n > 0) {
        ssize_t w = ::write(STDERR_FILENO, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // a terminal gone loses the line, not the run
        p += w;
        n -= size_t(w);
    }
}

void statusdraw(const char *text) {
    writeall(std::string("\r") + text + "\033[K");
    drawn = true;
}

void statusclear() {
    if (drawn) writeall("\r\033[K");
    drawn = false;
}

}  // namespace quib
