// The graphics program's window lives on an X connection. When that breaks,
// Xlib calls its IO error handler and then ends the process at once; ours
// hands over to the program's own stop instead, which never returns.
#include <X11/Xlib.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/displaylost.h"

namespace quib {

static void (*onlost)();

static int xlost(Display *) {
    static bool once;
    // Anything that touched the window again would land here again.
    if (once) _exit(1);
    once = true;
    whileidle = consoleflush;
    onlost();
    _exit(1);  // onlost must not return; never back into Xlib
}

// Xlib has one handler for the whole process; the last one set wins.
void watchdisplay(void (*lost)()) {
    onlost = lost;
    XSetIOErrorHandler(xlost);
}

}  // namespace quib
