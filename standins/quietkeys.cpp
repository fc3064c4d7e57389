// A keyboard on which no key is ever pressed.
#include "platform/keyboard.h"

namespace quib {

int keyhit() { return 0; }

}  // namespace quib
