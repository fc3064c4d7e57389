// The single way out of the program for fatal conditions.
#include "core/quit.h"
#include <cstdlib>

void (*quithook)(int status);

void quit(int status) {
    if (quithook) quithook(status);
    std::exit(status);
}
