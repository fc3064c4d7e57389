// The one piece of state beside the display operations.
#include "core/display.h"

namespace quib {

bool drawoff;

}  // namespace quib
