// The world of a run, allocated by initvars in a fixed order (sizes in 64
// bits so no setting can wrap them).
#include "core/run.h"

#include "core/movetab.h"
#include "platform/hugepages.h"

namespace quib {

template <class T>
static bool alloc(block<T> &b, int64_t n) {
    b.reset(static_cast<T *>(std::calloc(size_t(n), sizeof(T))));
    return bool(b);
}

failure initvars(runstate &run) {
    const settings &cfg = run.cfg;
    worldstate &world = run.world;
    if (!alloc(world.genepool, cfg.poolsize) || !alloc(world.genescore, cfg.poolsize) ||
        !alloc(world.playernumbers, cfg.poolsize))
        return nomemory();
    world.numplayers = int32_t(cfg.xsize / cfg.begindist) * int32_t(cfg.ysize / cfg.begindist);
    world.numrow = cfg.xsize / cfg.begindist;
    if (!alloc(world.players, world.numplayers)) return nomemory();
    world.fieldsize = int32_t(cfg.xsize) * int32_t(cfg.ysize);
    if (!alloc(world.playfield, world.fieldsize)) return nomemory();
    // Untouched still, so the pages a big field gets can be large ones.
    preferlargepages(world.playfield.get(), size_t(world.fieldsize));
    initmove(run);
    return {};
}

void initmove(runstate &run) {
    const settings &cfg = run.cfg;
    worldstate &world = run.world;
    for (int k = 0; k < 16; k++) {
        // On a field one row high, dy * xsize + dx + fieldsize can still be
        // negative; the offset must land in 0..fieldsize-1 all the same.
        int64_t d = (int64_t(movetab[k].dy) * cfg.xsize + movetab[k].dx + world.fieldsize) %
                    world.fieldsize;
        world.seearray[k] = int32_t(d < 0 ? d + world.fieldsize : d);
    }
}

}  // namespace quib
