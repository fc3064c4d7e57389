// The processors the process may run on.
#pragma once

namespace quib {

// Those in its affinity mask (what taskset or a batch system leaves it),
// at least 1.
int usablecores();

}  // namespace quib
