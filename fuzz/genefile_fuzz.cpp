// libFuzzer target for the gene pool reader: the input is the file's
// contents, read over a known pool of 7 members. Every gene must stay 0..99
// and match what "%ld" scanning of the same file gives.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/run.h"
#include "evolution/genefile.h"

using namespace quib;

namespace {

const int members = 7;
runstate testrun;
settings &cfg = testrun.cfg;
worldstate &world = testrun.world;
int fd;
std::string path;

// Distinct values, none of them 50, so a replaced or skipped gene shows.
int8_t startvalue(int m, int j) {
    const int v = (m * genecount + j) * 7 % 100;
    return int8_t(v == 50 ? 51 : v);
}

[[noreturn]] void fail(const char *what, int m, int j, int got, int want) {
    std::fprintf(stderr, "PROPERTY FAILED: %s at member %d gene %d: %d, expected %d\n", what, m, j,
                 got, want);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    cfg = settings{};
    cfg.poolsize = members;
    if (initvars(testrun)) std::abort();
    // A file in memory (rewriting one on disk for every input is five times
    // slower), unlinked at once and reached through its descriptor, so that
    // not even a crash leaves it behind.
    const char *dir = std::getenv("TMPDIR");
    if (access("/dev/shm", W_OK) == 0) dir = "/dev/shm";
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/quibfuzz.XXXXXX";
    fd = mkstemp(&name[0]);
    if (fd < 0) std::abort();
    unlink(name.c_str());
    path = "/proc/self/fd/" + std::to_string(fd);
    // The reader must see what is written there, or every check below holds trivially.
    world.genepool[0].table[0] = 0;
    if (pwrite(fd, "42", 2, 0) != 2) std::abort();
    generead(path.c_str(), world.genepool, cfg.poolsize);
    if (world.genepool[0].table[0] != 42) {
        std::fputs("the reader does not see the fuzz input's file\n", stderr);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) std::abort();

    for (int m = 0; m < members; m++)
        for (int j = 0; j < genecount; j++) world.genepool[m].table[j] = startvalue(m, j);
    generead(path.c_str(), world.genepool, cfg.poolsize);

    // The reference: the C library's own scanning, which saturates overlong
    // numbers; reading stops at the first value it can't take.
    FILE *ref = std::fopen(path.c_str(), "r");
    if (!ref) std::abort();
    bool reading = true;
    for (int m = 0; m < members; m++)
        for (int j = 0; j < genecount; j++) {
            const int got = world.genepool[m].table[j];
            if (got < 0 || got > 99) fail("gene outside 0..99", m, j, got, -1);
            int want = startvalue(m, j);
            long v;
            if (reading && std::fscanf(ref, "%ld", &v) == 1)
                want = v < 0 || v > 99 ? 50 : int(v);
            else
                reading = false;
            if (got != want) fail("gene differs from the scanned file", m, j, got, want);
        }
    std::fclose(ref);
    return 0;
}
