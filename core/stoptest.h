// The single stop test of the run, defined by the program on top: nonzero
// when a key is waiting or a stop signal came. The key is left unread.
// The round calls it every tenth day or after every refresh pause.
#pragma once

namespace quib {

int stoppressed();

}  // namespace quib
