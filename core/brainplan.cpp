// A pool member's plan from its genes: a neuron's rule is a 16-bit truth
// table of its four inputs, a layer's three neurons read overlapping
// triples of five inputs, so a layer is a 64-entry table (layer 1's kept
// twice, by layer 2's side), and layers 2 and 3 join into one of 512.
// Eight entries to a 64-bit word, or on x86-64 sixteen at a time by byte
// shuffles.
#include "core/brainplan.h"

#include <cstring>

#include "core/settings.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUIB_SHUFFLES 1
#include <tmmintrin.h>
#endif

namespace quib {

namespace {

// Bit a | b << 1 | c << 2 | side << 3 is set when the neuron fires. Four
// sums at a time, one in each 16-bit lane, biased so that bit 15 of a lane
// tells whether its sum reached the bound.
unsigned truthtable(const int8_t *g) {
    const uint64_t lanes = 0x0001000100010001u, tops = 0x8000800080008000u;
    // Lane c | side << 1 holds the side and c terms, with a and b off.
    const uint64_t off = uint64_t(0x8000 + 200 - 4 * g[4]) * lanes +
                         uint64_t(int64_t(g[3] - 50)) * 0x0001000000010000u +
                         uint64_t(int64_t(g[0] - 50)) * 0x0001000100000000u;
    const uint64_t a = off + uint64_t(int64_t(g[1] - 50)) * lanes;
    const uint64_t b = off + uint64_t(int64_t(g[2] - 50)) * lanes;
    const uint64_t ab = a + uint64_t(int64_t(g[2] - 50)) * lanes;
    // Bit 12 + (a | b << 1) of lane j, then the four nibbles side by side.
    const uint64_t fired = (off & tops) >> 3 | (a & tops) >> 2 | (b & tops) >> 1 | (ab & tops);
    return unsigned(((fired >> 12) * 0x0001001001001000u) >> 48);
}

// Byte k of the result is bit k of b.
uint64_t spread(unsigned b) {
    const uint64_t x = (uint64_t(b) * 0x0101010101010101u) & 0x8040201008040201u;
    return ((x + 0x7F7F7F7F7F7F7F7Fu) >> 7) & 0x0101010101010101u;
}

// Bytes 2i and 2i + 1 of the result are bit i of n.
uint64_t pairs(unsigned n) {
    return ((uint64_t(n) * 0x0000200040008001u) & 0x0001000100010001u) * 0x0101u;
}

// Bytes 0..3 hold bit 0 of the index, bytes 4..7 bit 1.
const uint64_t quads[4] = {0, 0x01010101u, 0x0101010100000000u, 0x0101010101010101u};

// A layer with its inputs in bits 0..4 of the index and its side input in
// bit 5: neuron j (in bit j of the entry) reads inputs j, j + 1 and j + 2.
// Eight entries to a word: word w holds the entries 8w..8w+7, bits 0..2 of
// the index vary inside it.
void planlayer(const int8_t *g, uint64_t w[8]) {
    const unsigned m0 = truthtable(g), m1 = truthtable(g + 5), m2 = truthtable(g + 10);
    const uint64_t n0[2] = {spread(m0 & 0xFF), spread(m0 >> 8)};
    const uint64_t n1[4] = {pairs(m1 & 0xF), pairs(m1 >> 4 & 0xF), pairs(m1 >> 8 & 0xF),
                            pairs(m1 >> 12)};
    for (unsigned k = 0; k < 8; k++)
        w[k] = n0[k >> 2] | n1[(k >> 1 & 2) | (k & 1)] << 1 | quads[m2 >> (2 * k) & 3] << 2;
}

void store(const uint64_t w[8], uint8_t *table) {
    for (unsigned k = 0; k < 8; k++) {
        uint64_t x = w[k];
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        x = __builtin_bswap64(x);
#endif
        std::memcpy(table + 8 * k, &x, 8);
    }
}

// The joint table from layer 2's and layer 3's: for each setting of layer
// 3's inputs beyond layer 2 (coffee, MTV, food), layer 3's entry at layer
// 2's outputs.
void join(const uint8_t *layer2, const uint8_t *layer3, uint8_t *joint) {
    static_assert(jointcoffee == 64 && jointmtv == 128 && jointfood == 256,
                  "layer 2's index, then one block of 64 for each of the other inputs");
    for (unsigned k = 0; k < 8; k++) {
        const unsigned other =
            (k & 1 ? layerinput(0) : 0) | (k & 2 ? layerinput(4) : 0) | (k & 4 ? layerside : 0);
        for (unsigned i = 0; i < 64; i++) joint[64 * k + i] = layer3[other | layer2[i]];
    }
}

}  // namespace

void planbrainbywords(const settings &cfg, const genom &g, brainplan &p) {
    const uint64_t ones = 0x0101010101010101u;
    uint64_t w[8];
    uint8_t layer2[64], layer3[64];

    // planlayer gives neuron j in bit j.
    static_assert(neuronbit(0) == 2, "layers 1 and 2 give neuron j in bit j + 1");
    planlayer(g.table, w);
    for (uint64_t &k : w) k <<= 1;
    store(w, p.tables + brainplan::layer1);
    for (uint64_t &k : w) k |= ones * layerside;
    store(w, p.tables + brainplan::layer1 + layer2side);

    // A switched-off emotion reads as 0: emotion 1 is bit 1 of the word's
    // number, emotion 0 bit 0 of the entry's place in its word.
    planlayer(g.table + 15, w);
    for (uint64_t &k : w) k <<= 1;
    if (!cfg.acemote1)
        for (unsigned k = 0; k < 8; k++) w[k] = w[k & ~2u];
    if (!cfg.acemote0)
        for (uint64_t &k : w) k = (k & 0x00FF00FF00FF00FFu) * 0x0101u;
    store(w, layer2);

    // v1 turns right and v3 left (both: no turn), v2 moves; u1, bit 1 of
    // the index (bytes 2, 3, 6 and 7 of each word), is the next emotion 1.
    planlayer(g.table + 30, w);
    const uint64_t u1 = 0xFFFF0000FFFF0000u & ones * plannextemote1;
    for (uint64_t &k : w) {
        const uint64_t v1 = k & ones, v2 = k >> 1 & ones, v3 = k >> 2 & ones;
        const uint64_t turn = (v1 ^ v3) | (v3 & ~v1) * 6;
        k = v2 * planmove | u1 | turn << planturnshift;
    }
    store(w, layer3);
    join(layer2, layer3, p.tables + brainplan::layers23);
}

// By byte shuffles (SSSE3) where the compiler targets x86-64; whether the
// processor has them is asked at each call.
#ifdef QUIB_SHUFFLES

namespace {

// A neuron's truth table as sixteen bytes, each already its bit of the
// entry, looked up for all 64 indexes of a layer by byte shuffles.
struct pickers {
    // Neuron j's truth table index (a | b << 1 | c << 2 | side << 3) for
    // each layer index, with the emotions of the gate read as 0.
    uint8_t at[3][64];
};

constexpr pickers makepickers(unsigned gate) {
    pickers p{};
    for (unsigned j = 0; j < 3; j++)
        for (unsigned i = 0; i < 64; i++) {
            const unsigned g = i & ~gate;
            p.at[j][i] = uint8_t((g >> j & 7) | (g & layerside ? 8 : 0));
        }
    return p;
}

// By the emotions switched off: none, emotion 0 (layer 2's input 0),
// emotion 1 (its input 4), both.
constexpr pickers picks[4] = {makepickers(0), makepickers(layerinput(0)),
                              makepickers(layerinput(4)),
                              makepickers(layerinput(0) | layerinput(4))};

// Sum k's inputs (side, a, b, c, in the order of the genes), as bits 3,
// 0, 1 and 2 of k.
constexpr uint8_t suminput(unsigned k, unsigned term) {
    return uint8_t(k >> (term == 0 ? 3 : term - 1) & 1);
}

// Two terms of each of eight sums, sums first..first+7, in the byte pairs
// a multiply-add pairs with two genes.
struct termpairs {
    uint8_t at[16];
};
constexpr termpairs makepairs(unsigned first, unsigned term) {
    termpairs t{};
    for (unsigned k = 0; k < 8; k++) {
        t.at[2 * k] = suminput(first + k, term);
        t.at[2 * k + 1] = suminput(first + k, term + 1);
    }
    return t;
}
// Sums 0..7 and 8..15, terms 0 and 1, then 2 and 3.
constexpr termpairs sumterms[2][2] = {{makepairs(0, 0), makepairs(0, 2)},
                                      {makepairs(8, 0), makepairs(8, 2)}};

// The four terms of each of the sixteen sums, two at a time by a
// multiply-add of the input bits with two genes less 50, the pairs added:
// a byte of all ones where the neuron fires, ANDed with value.
__attribute__((target("ssse3"))) __m128i truthbytes(const int8_t *g, uint8_t value) {
    auto terms = [](unsigned half, unsigned pair) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(sumterms[half][pair].at));
    };
    int32_t four;
    std::memcpy(&four, g, 4);
    const __m128i w = _mm_sub_epi8(_mm_cvtsi32_si128(four), _mm_set1_epi8(50));
    // Genes 0 and 1, and 2 and 3, in every byte pair.
    const __m128i w01 = _mm_shuffle_epi8(w, _mm_set1_epi16(0x0100));
    const __m128i w23 = _mm_shuffle_epi8(w, _mm_set1_epi16(0x0302));
    const __m128i lo =
        _mm_add_epi16(_mm_maddubs_epi16(terms(0, 0), w01), _mm_maddubs_epi16(terms(0, 1), w23));
    const __m128i hi =
        _mm_add_epi16(_mm_maddubs_epi16(terms(1, 0), w01), _mm_maddubs_epi16(terms(1, 1), w23));
    // 200 + the terms >= 4 * g[4]
    const __m128i bound = _mm_set1_epi16(int16_t(4 * g[4] - 201));
    const __m128i fired = _mm_packs_epi16(_mm_cmpgt_epi16(lo, bound), _mm_cmpgt_epi16(hi, bound));
    return _mm_and_si128(fired, _mm_set1_epi8(char(value)));
}

// Neuron j of the layer gives its bit value << j.
__attribute__((target("ssse3"))) void layerbytes(const int8_t *g, const pickers &sel, uint8_t value,
                                                 __m128i out[4]) {
    const __m128i t0 = truthbytes(g, value);
    const __m128i t1 = truthbytes(g + 5, uint8_t(value << 1));
    const __m128i t2 = truthbytes(g + 10, uint8_t(value << 2));
    for (int q = 0; q < 4; q++) {
        auto at = [&](int j) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(sel.at[j] + 16 * q));
        };
        out[q] =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(t0, at(0)), _mm_shuffle_epi8(t1, at(1))),
                         _mm_shuffle_epi8(t2, at(2)));
    }
}

void put(const __m128i w[4], uint8_t *table) {
    for (int q = 0; q < 4; q++) std::memcpy(table + 16 * q, &w[q], 16);
}

__attribute__((target("ssse3"))) void shuffle(const genom &g, bool emote0, bool emote1,
                                              brainplan &p) {
    __m128i w[4], layer2[4];
    layerbytes(g.table, picks[0], uint8_t(neuronbit(0)), w);
    put(w, p.tables + brainplan::layer1);
    for (__m128i &q : w) q = _mm_or_si128(q, _mm_set1_epi8(char(layerside)));
    put(w, p.tables + brainplan::layer1 + layer2side);
    layerbytes(g.table + 15, picks[(emote0 ? 0 : 1) | (emote1 ? 0 : 2)], uint8_t(neuronbit(0)),
               layer2);

    // v1 | v2 << 1 | v3 << 2 to the move and the turn: v1 turns right and
    // v3 left (both: no turn), v2 moves. u1, bit 1 of the index, is the
    // next emotion 1.
    auto to = [](unsigned v) {
        return char(layer3entry(v & 2, false, (v & 1 ? 1 : 0) + (v & 4 ? 7 : 0)));
    };
    const __m128i last = _mm_setr_epi8(to(0), to(1), to(2), to(3), to(4), to(5), to(6), to(7), 0, 0,
                                       0, 0, 0, 0, 0, 0);
    const char e1 = char(plannextemote1);
    const __m128i u1 = _mm_setr_epi8(0, 0, e1, e1, 0, 0, e1, e1, 0, 0, e1, e1, 0, 0, e1, e1);
    layerbytes(g.table + 30, picks[0], 1, w);
    for (__m128i &q : w) q = _mm_or_si128(_mm_shuffle_epi8(last, q), u1);

    // Layer 3's sixteen entries of an MTV input and a side, w[mtv + 2 *
    // side], picked by coffee and layer 2's outputs, as join does.
    static_assert(layerinput(4) == 16 && layerside == 32, "w[q] holds layer 3's entries 16q on");
    const __m128i coffee = _mm_set1_epi8(char(layerinput(0)));
    for (unsigned k = 0; k < 8; k++) {
        const __m128i from = w[(k >> 1 & 1) | (k >> 2) << 1];
        for (int q = 0; q < 4; q++) {
            const __m128i at = k & 1 ? _mm_or_si128(layer2[q], coffee) : layer2[q];
            const __m128i entries = _mm_shuffle_epi8(from, at);
            std::memcpy(p.tables + brainplan::layers23 + 64 * k + 16 * q, &entries, 16);
        }
    }
}

// Asked at every call, from what the processor told the runtime once: no
// state of our own.
bool hasshuffles() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}

}  // namespace

bool planbyshuffles(const genom &g, bool emote0, bool emote1, brainplan &p) {
    if (!hasshuffles()) return false;
    shuffle(g, emote0, emote1, p);
    return true;
}

#else

bool planbyshuffles(const genom &, bool, bool, brainplan &) { return false; }

#endif

void planbrain(const settings &cfg, const genom &g, brainplan &p) {
    if (!planbyshuffles(g, cfg.acemote0 != 0, cfg.acemote1 != 0, p)) planbrainbywords(cfg, g, p);
}

}  // namespace quib
