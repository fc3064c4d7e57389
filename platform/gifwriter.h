// Recording the framebuffer as an animated GIF: the 16-colour palette, a
// 640 by 480 screen that loops forever, and per frame only the rectangle
// that changed since the frame before.
#pragma once
#include <cstdint>

#include "platform/graphics.h"

namespace quib {

struct gifwriter;

// Starts a recording. The frames go to a new file beside name, which takes
// name's place only when gifclose succeeds: a recording that fails halfway
// leaves whatever was under name as it was. Null, with why, when the file
// can't be made.
gifwriter *gifopen(const char *name, const char **why);

// Adds fb as the next frame, shown for delaycs hundredths of a second
// (0..65535). A frame equal to the one before only lengthens that one's
// delay. Frames are written one call late, since the delay is not final
// until the next frame differs; so a write failure may show one call (or
// gifclose) later. After any failure every call fails with the same why.
bool gifframe(gifwriter *g, const uint8_t (*fb)[screenwidth], int delaycs, const char **why);

// Writes the last frame and the trailer and puts the file in place. False
// with why on any failure, and then no file is put in place. Frees g
// either way.
bool gifclose(gifwriter *g, const char **why);

}  // namespace quib
