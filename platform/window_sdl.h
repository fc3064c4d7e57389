// Between the SDL window, which shows the framebuffer, and the SDL keyboard
// test, which reads the window's events. Nothing outside these two uses it.
#pragma once

bool windowopen();
// Shows the framebuffer if it changed, or the window lost its picture,
// since it was last shown.
void windowshow();
// The window was uncovered or resized: show it again even if unchanged.
void windowexposed();
// The close button: the window goes at once, though the program may still
// finish the pause between years before it stops.
void windowhide();

// Takes every waiting event: keys and the close button are noted for
// keyhit, exposures redrawn. Defined by the keyboard side.
void windowevents();
// A new window starts with no key waiting.
void windowforgetkeys();

// The largest whole factor (at least 1) by which 640 by 480 fits into a
// desktop of w by h.
int windowscale(int w, int h);
