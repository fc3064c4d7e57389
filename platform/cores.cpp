// The affinity mask's processors, on a mask grown until it holds them all.
#include "platform/cores.h"

#include <sched.h>

#include <cerrno>
#include <thread>

namespace quib {

int usablecores() {
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t *set = CPU_ALLOC(size_t(cpus));
        if (!set) break;
        const size_t size = CPU_ALLOC_SIZE(size_t(cpus));
        CPU_ZERO_S(size, set);
        const int got = sched_getaffinity(0, size, set);
        const int n = got == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (got == 0) return n > 0 ? n : 1;
        // EINVAL: the kernel's mask is bigger than this one.
        if (errno != EINVAL) break;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? int(n) : 1;
}

}  // namespace quib
