// Every fatal condition ends the program here. Tests and the fuzzers set
// the hook so that an exit becomes something they can catch.
#pragma once

extern void (*quithook)(int status);
[[noreturn]] void quit(int status);
