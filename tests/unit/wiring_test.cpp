// quibplot's wiring table run as a brain: for random genes, fields, hunger,
// emotions and days, its neurons give what movequib does (the turn, the
// move and the emotions a step leaves).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/brain.h"
#include "core/movetab.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/world.h"
#include "plot/poolchart.h"
#include "standins/recording.h"

namespace quib {
namespace {

// Each trial works out the nine neurons from the wires table, lets movequib take one step from the
// same state, and compares the two outcomes.
TEST(Wiring, PlotsTableIsMovequibsBrain) {
    resetworld();
    buildworld(12, 9, 3, 1);
    world.seen = false;
    // The fixed seed makes a failing trial number repeatable, since the standard fixes this
    // generator's sequence.
    std::mt19937 pick(25);
    auto below = [&](int n) { return int(pick() % unsigned(n)); };
    genom &genes = world.genepool[0];
    for (int trial = 0; trial < 20000; trial++) {
        for (int j = 0; j < genecount; j++) genes.table[j] = int8_t(below(100));
        for (int32_t i = 0; i < world.fieldsize; i++) world.playfield[i] = uint8_t(below(2));
        cfg.acemote0 = setting(below(2));
        cfg.acemote1 = setting(below(2));
        cfg.ackoffie = setting(below(2));
        cfg.acMTV = setting(below(2));
        // Thresholds and hunger share the range 0..39, so equality turns up too. There the two
        // hunger inputs differ: at 20 against 20, hunger0 is 1 and hunger1 is 0.
        cfg.htresh0 = setting(below(40));
        cfg.htresh1 = setting(below(40));
        world.day = below(300);
        quibstate q = {};
        q.x = int16_t(below(cfg.xsize));
        q.y = int16_t(below(cfg.ysize));
        q.orient = int16_t(below(8));
        q.emote0 = int16_t(below(2));
        q.emote1 = int16_t(below(2));
        q.hungercount = below(40);
        q.genes = &genes;

        // The inputs as the chart names them, then the neurons in order.
        using namespace plot;
        // Indexed by signal: the inputs lie below t1 and the neurons run from t1 to v3. Entries
        // start unset, so each must be filled before a neuron reads it.
        int value[v3 + 1];
        int seen[5];
        perceive(testrun, q, seen);
        for (int k = 0; k < 5; k++) value[seeleft + k] = seen[k];
        // A copy, so looking ahead at the MTV draw leaves the run's own generator where it was and
        // movequib draws the same number.
        randomsource ahead = testrun.random;
        value[emotion0] = cfg.acemote0 ? q.emote0 : 0;
        value[emotion1] = cfg.acemote1 ? q.emote1 : 0;
        // On for days 26 to 29 of each 30: day 56 gives 26 and counts, day 60 gives 0 and does
        // not.
        value[coffee] = cfg.ackoffie ? world.day % 30 > 25 : 0;
        value[mtv] = cfg.acMTV ? draw(ahead) & 1 : 0;
        value[hunger0] = q.hungercount >= cfg.htresh0;
        value[hunger1] = q.hungercount > cfg.htresh1;
        value[foodhere] = world.playfield[q.y * cfg.xsize + q.x] & 1;
        for (int k = 0; k < 9; k++) {
            const wiring &w = wires[k];
            for (brainsignal s : {w.side, w.a, w.b, w.c})
                ASSERT_LT(s, t1 + k) << "neuron " << k << " reads a neuron not yet worked out";
            // Neuron k owns five genes from 5 * k, so neuron 8 uses genes 40 to 44.
            value[t1 + k] =
                neuron(genes.table + 5 * k, value[w.side], value[w.a], value[w.b], value[w.c]);
        }

        // movequib changes q in place, so the expected turn and step must start from this copy.
        const quibstate before = q;
        movequib(testrun, q);
        // Adding 8 keeps the sum from going negative: orient 0 with only v3 firing gives 7, and
        // orient 7 with only v1 firing gives 0.
        const int orient = (before.orient + value[v1] - value[v3] + 8) & 7;
        const step &m = movetab[orient];
        // The step follows the new orientation and wraps at the edges: with 12 columns, -1 from x
        // 0 gives 11. Without v2 the place stays.
        const int x = value[v2] ? (before.x + m.dx + cfg.xsize) % cfg.xsize : before.x;
        const int y = value[v2] ? (before.y + m.dy + cfg.ysize) % cfg.ysize : before.y;
        // The move neuron v2 is also the emote0 left for the next step, while u1 becomes emote1.
        ASSERT_EQ((std::vector<int>{q.orient, q.x, q.y, q.emote0, q.emote1}),
                  (std::vector<int>{orient, x, y, value[v2], value[u1]}))
            << "trial " << trial;
    }
}

}  // namespace
}  // namespace quib
