// The run record of a build that has no hash library and no JSON writer
// (the web page, whose pool and log live in the browser's storage): every
// run goes unrecorded, and none is resumed.
#include "app/resumefile.h"
#include "app/runrecord.h"

namespace quib {

void openrecord(runrecord &, const char *, int, char **, uint16_t, bool) {}

void notepoolread(runrecord &, const char *) {}

poolpast poolpastof(const char *) { return {}; }

int64_t recordlinewrote(const char *, const std::string &) { return 0; }

std::string resumeread(const settings &, const optstruct *, resumepoint &) {
    return "Not a resume file";
}

bool resumewrite(const settings &, const optstruct *, const resumepoint &, std::string *) {
    return true;
}

std::string recordline(const runrecord &, const runstate &, const optstruct *, const runoutcome &) {
    return {};
}

bool closerecord(runrecord &, const runstate &, const optstruct *, const runoutcome &) {
    return true;
}

}  // namespace quib
