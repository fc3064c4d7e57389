// What makes quibtty differ from quibgfx: its defaults, no display options,
// snails shown by letter, and a silent end when memory runs out.
#include "cli/options.h"
#include "core/program.h"
#include "core/quit.h"

const programprofile profile = {30, 24};

const optstruct displayoptions[] = {{nullptr, 0, 0, nullptr, nullptr}};

int16_t snaillook(const quibstate &q) { return q.looks; }

void outofmemory() { quit(1); }
