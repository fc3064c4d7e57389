// What makes one program differ from the other, in one record: its
// defaults, its own option rows, the snail's look and the out-of-memory
// path. Each program links exactly one profile.
#pragma once
#include "cli/options.h"
#include "core/hooks.h"
#include "core/settings.h"

namespace quib {

struct programprofile {
    settings defaults;
    const optstruct *options;   // rows spliced in after -sy; ends with a null meaning
    corehooks hooks;
};

extern const programprofile profile;

}  // namespace quib
