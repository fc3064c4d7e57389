// The terminal's keyboard test: bytes waiting on standard input count as a
// key and stay there; end of input does not count.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/keyboard.h"

namespace quib {

// Standard input that can't tell what waits (/dev/null, say) never will,
// so it is asked only once and not at every test.
static bool unaskable;

int keyhit() {
    consoleflush();
    if (unaskable) return 0;
    int n = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &n) != 0) {
        unaskable = errno == ENOTTY || errno == EINVAL;
        return 0;
    }
    return n > 0;
}

}  // namespace quib
