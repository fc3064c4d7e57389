// The world arrays, allocated by initvars in a fixed order. Sizes are
// computed in 64 bits so no setting can wrap them.
#include "core/world.h"

#include "core/hooks.h"
#include "core/movetab.h"
#include "core/settings.h"

namespace quib {

worldstate world;

template <class T>
static void alloc(block<T> &b, int64_t n) {
    b.reset(static_cast<T *>(std::calloc(size_t(n), sizeof(T))));
    if (!b) hooks.outofmemory();
}

void initvars() {
    alloc(world.genepool, cfg.poolsize);
    alloc(world.genescore, cfg.poolsize);
    alloc(world.playernumbers, cfg.poolsize);
    world.numplayers = int32_t(cfg.xsize / cfg.begindist) * int32_t(cfg.ysize / cfg.begindist);
    world.numrow = cfg.xsize / cfg.begindist;
    alloc(world.players, world.numplayers);
    world.fieldsize = int32_t(cfg.xsize) * int32_t(cfg.ysize);
    alloc(world.playfield, world.fieldsize);
    initmove();
}

void initmove() {
    for (int k = 0; k < 16; k++) {
        // On a field one row high, dy * xsize + dx + fieldsize can still be
        // negative; the offset must land in 0..fieldsize-1 all the same.
        int64_t d = (int64_t(movetab[k].dy) * cfg.xsize + movetab[k].dx + world.fieldsize) %
                    world.fieldsize;
        world.seearray[k] = int32_t(d < 0 ? d + world.fieldsize : d);
    }
}

}  // namespace quib
