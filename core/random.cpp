// The state of the run's random source; the generator itself is inline in
// random.h.
#include "core/random.h"

namespace quib {

uint32_t randomstate;

}  // namespace quib
