// What makes quibgfx differ from quibtty: its defaults, the option for the
// element size, snails shown by heading, and a message when memory runs out.
#include "cli/options.h"
#include "core/program.h"
#include "core/quit.h"
#include "display/display.h"
#include "display/graphics.h"
#include <cstdio>

const programprofile profile = {60, 48};

setting blokje = 8;

const optstruct displayoptions[] = {
    {&blokje, 1, 20, "el", "Size of one field element"},
    {nullptr, 0, 0, nullptr, nullptr},
};

int16_t snaillook(const quibstate &q) { return q.orient; }

void memfull() {
    fieldexit();
    std::printf("Out of memory!\n");
    quit(1);
}

void outofmemory() { memfull(); }
