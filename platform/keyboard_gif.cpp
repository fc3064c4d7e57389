// The recording program's keyboard test: there is no keyboard, so never a
// key. It is the moment the graphics program shows its window, so the
// recorder takes its frame here.
#include "platform/gifwindow.h"
#include "platform/keyboard.h"

namespace quib {

int keyhit() {
    gifkeytest();
    return 0;
}

}  // namespace quib
