// The single way out of the program for fatal conditions.
#include "platform/quit.h"

#include <cstdlib>

namespace quib {

void (*quithook)(int status);
void (*lastwords)(int status);

void quit(int status) {
    if (void (*last)(int) = lastwords) {
        lastwords = nullptr;
        last(status);
    }
    if (quithook) quithook(status);
    std::exit(status);
}

}  // namespace quib
