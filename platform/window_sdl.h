// The SDL window of the graphics program: it shows the framebuffer and owns
// the event pump. The keyboard test reads what the pump recorded.
#pragma once
#include <cstdint>

namespace quib {

bool windowopen();
// Takes every waiting event (keys and the close button are recorded). It
// shows the framebuffer only when the window was uncovered, or when the
// picture changed and a frame's time has passed since it was last shown:
// the keyboard test comes too often to show at every one.
void windowpump();
// A key was pressed in the window, or it was closed, since it opened.
bool windowkeywaiting();

// The largest whole factor (at least 1) by which 640 by 480 fits into a
// desktop of w by h.
int windowscale(int w, int h);

// Milliseconds from some fixed start: SDL's clock, or a test's own.
extern uint64_t (*windowclock)();
// The least time between two showings when nothing asks for one: 1/60 s.
const uint64_t framems = 17;
// How often the window has shown the framebuffer since it opened.
long windowshows();

}  // namespace quib
