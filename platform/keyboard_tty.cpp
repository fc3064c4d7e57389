// The terminal's keyboard test: bytes waiting on standard input count as a
// key and stay there; end of input does not count.
#include "platform/console.h"
#include "platform/keyboard.h"
#include <sys/ioctl.h>
#include <unistd.h>

namespace quib {

int keyhit() {
    consoleflush();
    int n = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &n) != 0) return 0;
    return n > 0;
}

}  // namespace quib
