// The processors the process may run on.
#pragma once

namespace quib {

// Those in its affinity mask (what taskset or a batch system leaves it),
// at least 1.
int usablecores();

// Tells the processor that the thread is spinning on a value another
// thread will change: it slows the loop and yields to a sibling thread.
inline void spinpause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

}  // namespace quib
