// The keyboard test. Each program links one implementation: the terminal's
// or the graphics window's.
#pragma once

namespace quib {

// Nonzero when a key is waiting; the key is left unread. Called before
// every year and every tenth day, so it must be cheap.
int keyhit();

}  // namespace quib
