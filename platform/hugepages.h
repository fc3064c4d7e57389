// Asking the system for large pages under a big block, so that a step
// that wanders over it waits less on address translation.
#pragma once
#include <cstddef>

namespace quib {

// The whole large pages inside [p, p + bytes), where the system has them;
// a hint, so nothing fails.
void preferlargepages(void *p, size_t bytes);

}  // namespace quib
