// Large pages for the big blocks the fast step wanders over; where the
// system has no such hint, nothing is asked.
#include "platform/hugepages.h"

#include <sys/mman.h>

#include <cstdint>

namespace quib {

void preferlargepages(void *p, size_t bytes) {
#ifdef MADV_HUGEPAGE
    const uintptr_t large = uintptr_t(2) << 20;
    const uintptr_t from = (uintptr_t(p) + large - 1) & ~(large - 1);
    const uintptr_t to = (uintptr_t(p) + bytes) & ~(large - 1);
    if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace quib
