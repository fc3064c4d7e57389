// The text program's display is the terminal; losing it is seen when a
// write fails (consolegone), so there is nothing to watch here.
#include "platform/displaylost.h"

namespace quib {

void watchdisplay(void (*)()) {}

}  // namespace quib
