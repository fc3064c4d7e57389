// A snail's nine neurons folded into three tables of 64 entries, one a
// layer, each entry already in the form the next read needs: the fast step
// (faststep) reads a step's decision from a pool member's plan in three
// table reads.
#pragma once
#include "core/types.h"

namespace quib {

// The three layers' tables side by side, each at its offset, indexed as
// below; each entry is already in the form the next read needs. layer2
// reads its emotion inputs gated by acemote0 and acemote1.
struct brainplan {
    enum : unsigned { layer1 = 0, layer2 = 64, layer3 = 128, size = 192 };
    uint8_t tables[size];
};

// A layer's index: input k in bit k (0..4), the side input in bit 5.
constexpr unsigned layerinput(unsigned k) { return 1u << k; }
inline constexpr unsigned layerside = layerinput(5);

// A layer 1 or layer 2 entry: neuron j (t1..t3, u1..u3) in the bit where
// the next layer reads it, input j + 1.
constexpr unsigned neuronbit(unsigned j) { return layerinput(j + 1); }

// A layer 3 entry: the move (v2, also the next emotion 0), the next
// emotion 1 (u1, input 1 of the index) and the turn to add to the heading
// (1 right, 7 left), so that one addition to the snail's state makes the
// next one.
inline constexpr unsigned planmove = 1u << 0;
inline constexpr unsigned plannextemote1 = 1u << 4;
inline constexpr unsigned planturnshift = 5;
inline constexpr unsigned planturn = 7u << planturnshift;
static_assert(((planmove | plannextemote1) & planturn) == 0 && planturn <= 0xFF,
              "the parts of a layer 3 entry share no bit and fit a byte");

constexpr uint8_t layer3entry(bool moves, bool nextemote1, unsigned turn) {
    return uint8_t((moves ? planmove : 0) | (nextemote1 ? plannextemote1 : 0) |
                   (turn & 7) << planturnshift);
}

struct settings;

// What the step uses: byte shuffles where the processor has them, else
// planbrainbywords, the portable way, eight entries to a 64-bit word. The
// emotion switches of cfg gate layer 2.
void planbrain(const settings &cfg, const genom &g, brainplan &p);
void planbrainbywords(const settings &cfg, const genom &g, brainplan &p);
// The same tables sixteen entries at a time by x86's byte shuffles
// (SSSE3), for these emotion switches; false, with p untouched, where the
// build targets no x86-64 or the processor has no SSSE3.
bool planbyshuffles(const genom &g, bool emote0, bool emote1, brainplan &p);

}  // namespace quib
