// quibgfx: 60 rows and 48 members, the option for the element size,
// snails shown by heading, and "Out of memory!" when memory runs out.
#include <cstdio>

#include "app/profile.h"
#include "core/display.h"

namespace quib {

// A constant expression, as the profile made from it must be.
static constexpr settings gfxdefaults() {
    settings s;
    s.ysize = 60;
    s.poolsize = 48;
    s.blokje = 8;
    return s;
}

// The display is closed first, so that the words are seen.
static void gfxoutofmemory(runstate &run) {
    fieldexit(run);
    std::printf("Out of memory!\n");
}

static const optstruct gfxoptions[] = {
    {&settings::blokje, 1, 20, "el", "Size of one field element"},
    {nullptr, 0, 0, nullptr, nullptr},
};

constexpr programprofile profile = {gfxdefaults(), gfxoptions, snaillook::heading, gfxoutofmemory};

}  // namespace quib
