// The SDL window of the graphics program: it shows the framebuffer and owns
// the event pump. The keyboard test reads what the pump recorded.
#pragma once

namespace quib {

bool windowopen();
// Takes every waiting event (keys and the close button are recorded,
// exposures redrawn) and shows the framebuffer if it changed.
void windowpump();
// A key was pressed in the window, or it was closed, since it opened.
bool windowkeywaiting();

// The largest whole factor (at least 1) by which 640 by 480 fits into a
// desktop of w by h.
int windowscale(int w, int h);

}  // namespace quib
