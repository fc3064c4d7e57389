// The world arrays, allocated once and never released: the program ends
// by exiting. Sizes are computed in 64 bits so no setting can wrap them.
#include "core/world.h"
#include "core/brain.h"
#include "core/program.h"
#include "core/settings.h"
#include <cstdlib>

genom *genepool;
ranking *genescore;
int32_t *playernumbers;
quibstate *players;
uint8_t *playfield;

int32_t numplayers, numrow, fieldsize;
count year, month, offset, day;

static void *alloc(int64_t n, size_t size) {
    void *p = std::calloc(size_t(n), size);
    if (!p) outofmemory();
    return p;
}

void initvars() {
    // A run allocates once; tests build many worlds in one process.
    std::free(genepool);
    std::free(genescore);
    std::free(playernumbers);
    std::free(players);
    std::free(playfield);
    genepool = static_cast<genom *>(alloc(poolsize, sizeof(genom)));
    genescore = static_cast<ranking *>(alloc(poolsize, sizeof(ranking)));
    playernumbers = static_cast<int32_t *>(alloc(poolsize, sizeof(int32_t)));
    numplayers = int32_t(xsize / begindist) * int32_t(ysize / begindist);
    numrow = xsize / begindist;
    players = static_cast<quibstate *>(alloc(numplayers, sizeof(quibstate)));
    fieldsize = int32_t(xsize) * int32_t(ysize);
    playfield = static_cast<uint8_t *>(alloc(fieldsize, 1));
    initmove();
}
