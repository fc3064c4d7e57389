// The processors a process may use: its affinity mask, narrowed as taskset
// or a batch system narrows it. Each case in a child process, since the
// mask is the process's.
#include "platform/cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <vector>

namespace quib {
namespace {

TEST(UsableCores, AreThoseOfTheAffinityMask) {
    EXPECT_EXIT(
        {
            cpu_set_t mask;
            if (sched_getaffinity(0, sizeof mask, &mask) != 0) std::exit(2);
            if (usablecores() != CPU_COUNT(&mask)) std::exit(3);
            std::vector<int> cpus;
            for (int c = 0; c < CPU_SETSIZE; c++)
                if (CPU_ISSET(c, &mask)) cpus.push_back(c);
            // One, then two of them where there are two.
            for (size_t keep = 1; keep <= 2 && keep <= cpus.size(); keep++) {
                cpu_set_t fewer;
                CPU_ZERO(&fewer);
                for (size_t i = 0; i < keep; i++) CPU_SET(cpus[i], &fewer);
                if (sched_setaffinity(0, sizeof fewer, &fewer) != 0) std::exit(4);
                if (usablecores() != int(keep)) std::exit(5);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quib
