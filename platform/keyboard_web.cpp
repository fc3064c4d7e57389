// The page's keyboard test: a key typed in the page, or its Stop button,
// counts as a key and goes on counting. Looking for keys is also where the
// page gets its time while the program computes.
#include "platform/keyboard.h"
#include "platform/window_web.h"

namespace quib {

int keyhit() {
    windowpump();
    return windowkeywaiting();
}

}  // namespace quib
