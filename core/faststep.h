// The day loop's own step: each snail's nine neurons folded into two
// tables at the start of the round (brainplan), so that a step is five
// cell reads (on a big field, three word reads and a look-up) and two
// table reads. It behaves exactly like movequib.
#pragma once
#include "core/roundplan.h"
#include "core/types.h"

namespace quib {

struct runstate;

// Readies the round in world.players and world.playfield for stepday.
// False when the fast step can't take it (a snail's genes are not its
// member's, a value outside its range, no memory for the plans or the
// copies): such a round is stepped by movequib.
// The run's plan is run.plan.
bool planround(runstate &run);
// Every snail, in order, takes one step for world.day. The field lives in
// the round's own copy meanwhile, and world.playfield is out of date.
void stepday(runstate &run);
// Back into world.players and world.playfield after the round's last step
// on day last.
void finishround(runstate &run, count last);

}  // namespace quib
