// The page's window: the framebuffer shown in a canvas of a web page, which
// draws it at its own animation frames. Keys typed in the page and its Stop
// button come in here; the keyboard test reads them.
#pragma once

namespace quib {

// Hands the page its time once the program has computed for a slice since
// it last did: the page then draws, takes keys and stays responsive. Cheap
// when the slice isn't over, so the keyboard test can call it every time.
void windowpump();
// A key was typed in the page, or Stop pressed, since the window opened.
bool windowkeywaiting();
// The page's side: a key came.
void windowkey();
// A year begins: whether to draw it, which is only if the page has had an
// animation frame since the last year that was drawn began. When years
// come faster than frames, those no frame would show are left out, as a
// recording leaves out the years it does not take; what is drawn is drawn
// whole.
bool windowyear();
// The page's side: an animation frame came.
void windowframe();

// How long the program computes before it lets the page run: short enough
// for the page to draw every animation frame.
const double windowslicems = 12;

}  // namespace quib
