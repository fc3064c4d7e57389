// The hooks record; the driver fills it in before the world is built.
#include "core/hooks.h"

namespace quib {

corehooks hooks;

}  // namespace quib
