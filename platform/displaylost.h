// How a program hears that its display went away for good. Each program
// links one: the graphics program's watches its X connection, the text
// program's watches nothing (a terminal that is gone shows in consolegone).
#pragma once

namespace quib {

// From now on, a lost display calls lost, which must not return. It is
// called with the display unusable: nothing may be drawn any more, and a
// pause no longer shows the screen.
void watchdisplay(void (*lost)());

}  // namespace quib
