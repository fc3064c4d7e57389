// A display that draws nothing: what is left
// to time is the simulation itself.
#include "core/display.h"

namespace quib {

struct screenstate {};
void freescreen(screenstate *s) { delete s; }

failure fieldinit(runstate &) { return {}; }
void fieldexit(runstate &) {}
void fieldclear(runstate &) {}
void fieldrefresh(runstate &) {}
void fieldupd(runstate &, int16_t, int16_t, char) {}
void quibupd(runstate &, int16_t, int16_t, int16_t) {}
void fieldtitles(runstate &) {}
void fielddayupdate(runstate &) {}
void statbegin(runstate &) {}
void statprint(runstate &, const char *) {}
void stattotal(runstate &, const char *) {}
void statend(runstate &) {}

}  // namespace quib
