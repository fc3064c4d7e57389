// What differs between the two programs. The core declares it; each
// program's display side defines it, so the choice is made at link time.
#pragma once
#include "core/types.h"

struct optstruct;

struct programprofile {
    setting ysize;             // default field height
    setting poolsize;          // default gene pool size
};
extern const programprofile profile;

// Option rows of the display's own settings, spliced into the option table
// after "sy"; ends with an end row (meaning null).
extern const optstruct displayoptions[];

// The value handed to quibupd for a snail: its letter or its heading.
int16_t snaillook(const quibstate &q);

// A world allocation failed; does not return.
[[noreturn]] void outofmemory();
