// The genetic algorithm: a year scores every pool member by the food its
// snails eat, copies the best third over the worst third and mutates all.
#pragma once
#include "core/types.h"

namespace quib {

int oneyear();  // 0 after a completed year, 1 when a key stopped it
void procreate();
int rankcompare(const ranking &a, const ranking &b);
void mutate(int32_t g);
void randompool();

}  // namespace quib
