// Every fatal condition ends the program here. Tests and the fuzzers set
// the hook so that an exit becomes something they can catch.
#pragma once

namespace quib {

extern void (*quithook)(int status);
[[noreturn]] void quit(int status);

}  // namespace quib
