// The graphics program's keyboard test: a key pressed in the window, or
// the window closed, counts as a key and goes on counting, as a key left
// unread would. Looking for keys also keeps the window answering; it is
// shown at most 60 times a second, however often the keys are looked for.
#include "platform/keyboard.h"
#include "platform/window_sdl.h"

namespace quib {

int keyhit() {
    if (windowopen()) windowpump();
    return windowkeywaiting();
}

}  // namespace quib
