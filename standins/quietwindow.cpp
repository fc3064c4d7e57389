// A window for the framebuffer that shows nothing: the graphics display
// draws into memory alone, for benchmarks.
#include "platform/graphics.h"

namespace quib {

static bool nowindow(const char **) { return true; }
static void nothing() {}

const graphicswindow screenwindow = {nowindow, nothing, nothing, nothing};

}  // namespace quib
