// The one settings record of the run.
#include "core/settings.h"

namespace quib {

settings cfg;
const char *const dea_genefile = "genepool";

}  // namespace quib
