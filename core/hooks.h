// What the core asks of the program on top: how a snail looks on its
// display and what a failed allocation does. The driver fills it in from
// the program's profile before the world is built.
#pragma once
#include "core/types.h"

namespace quib {

struct corehooks {
    int16_t (*snaillook)(const quibstate &q);  // the value quibupd gets
    void (*outofmemory)();                     // must not return
};

extern corehooks hooks;

// The two looks: the snail's letter, or its heading.
inline int16_t lookbyletter(const quibstate &q) { return q.looks; }
inline int16_t lookbyheading(const quibstate &q) { return q.orient; }

}  // namespace quib
