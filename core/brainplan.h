// A snail's nine neurons folded into two tables: layer 1's 128 entries, and
// layers 2 and 3 as one of 512, each entry already in the form the next
// read needs: the fast step (faststep) reads a step's decision from a pool
// member's plan in two table reads.
#pragma once
#include "core/types.h"

namespace quib {

// Layer 1's table, then layers 2 and 3 as one (layers23), indexed as
// below; each entry is already in the form the next read needs. Layer 2
// reads its emotion inputs gated by acemote0 and acemote1.
struct brainplan {
    enum : unsigned { layer1 = 0, layers23 = 128, size = 128 + 512 };
    uint8_t tables[size];
};

// A layer's index: input k in bit k (0..4), the side input in bit 5.
constexpr unsigned layerinput(unsigned k) { return 1u << k; }
inline constexpr unsigned layerside = layerinput(5);
// Layer 1's index may have layer 2's side too, in bit 6, which its entry
// passes on as layerside: a layout with a hunger table reads both sides in
// one byte, and layer 2's needs no addition of its own.
inline constexpr unsigned layer2side = 1u << 6;

// A layer 1 or layer 2 entry: neuron j (t1..t3, u1..u3) in the bit where
// the next layer reads it, input j + 1; a layer 1 entry also has layer
// 2's side.
constexpr unsigned neuronbit(unsigned j) { return layerinput(j + 1); }

// The joint table of layers 2 and 3: layer 2's index in bits 0..5, then
// layer 3's inputs that don't come from layer 2: its input 0 (coffee), its
// input 4 (MTV) and its side (the cell's food). Its entry is layer 3's.
inline constexpr unsigned jointcoffee = 1u << 6, jointmtv = 1u << 7, jointfood = 1u << 8;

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
// planbrainbywords, the portable way, eight entries to a 64-bit word and
// the joint table a byte at a time. The emotion switches of cfg gate
// layer 2.
void planbrain(const settings &cfg, const genom &g, brainplan &p);
void planbrainbywords(const settings &cfg, const genom &g, brainplan &p);
// The same tables sixteen entries at a time by x86's byte shuffles
// (SSSE3), for these emotion switches; false, with p untouched, where the
// build targets no x86-64 or the processor has no SSSE3.
bool planbyshuffles(const genom &g, bool emote0, bool emote1, brainplan &p);

}  // namespace quib
