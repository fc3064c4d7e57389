// A window for the framebuffer that shows nothing and records instead:
// frames of the framebuffer, taken when the program says, go into an
// animated GIF. It knows no snails and no years.
#pragma once

namespace quib {

// Starts the recording into name; false with why when the file can't be
// made. Until then, and after gifstop, nothing is recorded.
bool gifstart(const char *name, const char **why);

// delaycs > 0: each point the display frames from now on takes a frame,
// shown for delaycs hundredths of a second; 0: none is taken. Either way
// what the framebuffer shows now counts as already recorded.
void gifframes(int delaycs);

// The framebuffer as the next frame, shown for delaycs, if it changed
// since the last frame was taken.
void gifshot(int delaycs);

enum gifoutcome { gifwritten, gifempty, giffailed };
// Ends the recording: the file is put in place (gifwritten), or nothing
// was recorded and no file is made (gifempty), or why says what failed.
// The window's close calls it too; a second call repeats the first one's
// outcome.
gifoutcome gifstop(const char **why);

}  // namespace quib
