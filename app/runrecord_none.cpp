// The run record of a build that has no hash library and no JSON writer
// (the web page, whose pool and log live in the browser's storage): every
// run goes unrecorded.
#include "app/runrecord.h"

namespace quib {

void openrecord(runrecord &, const char *, int, char **, uint16_t, bool) {}

void notepoolread(runrecord &, const char *) {}

poolpast poolpastof(const char *) { return {}; }

std::string recordline(const runrecord &, const runstate &, const optstruct *, const runoutcome &) {
    return {};
}

bool closerecord(runrecord &, const runstate &, const optstruct *, const runoutcome &) {
    return true;
}

}  // namespace quib
