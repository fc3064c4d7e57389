// quibtty: 30 rows and 24 members, no options of its own, snails shown by
// letter, and a silent end when memory runs out.
#include "app/profile.h"

namespace quib {

static const optstruct ttyoptions[] = {{nullptr, 0, 0, nullptr, nullptr}};

static void ttyoutofmemory(runstate &) {}

constexpr programprofile profile = {settings{}, ttyoptions, snaillook::letter, ttyoutofmemory};

}  // namespace quib
