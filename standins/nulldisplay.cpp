// A display that draws nothing: what is left
// to time is the simulation itself.
#include "core/display.h"

namespace quib {

void fieldinit() {}
void fieldexit() {}
void fieldclear() {}
void fieldrefresh() {}
void fieldupd(int16_t, int16_t, char) {}
void quibupd(int16_t, int16_t, int16_t) {}
void fieldtitles() {}
void fielddayupdate() {}
void statbegin() {}
void statprint(const char *) {}
void stattotal(const char *) {}
void statend() {}

}  // namespace quib
