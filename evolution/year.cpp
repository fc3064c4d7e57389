// Year cycle and selection.
#include "evolution/year.h"
#include "core/random.h"
#include "core/round.h"
#include "core/settings.h"
#include "core/world.h"
#include "evolution/report.h"
#include <algorithm>
#include <cstring>

// The month's order: each member in turn takes a random free position,
// probing forward from a drawn one.
static void drawmonthorder() {
    for (int32_t p = 0; p < poolsize; p++) playernumbers[p] = -1;
    for (int32_t m = 0; m < poolsize; m++) {
        int32_t p = draw() % poolsize;
        while (playernumbers[p] != -1) p = (p + 1) % poolsize;
        playernumbers[p] = m;
    }
}

int oneyear() {
    for (int32_t m = 0; m < poolsize; m++) genescore[m] = {0, m};
    for (month = 0; month < months; month++) {
        drawmonthorder();
        for (offset = 0; offset < poolsize; offset += numplayers) {
            setupround();
            paintfield();
            if (playround()) return 1;
            for (int32_t i = 0; i < numplayers; i++)
                if (players[i].playerno < poolsize)
                    genescore[players[i].playerno].score += players[i].score;
        }
    }
    procreate();
    year++;
    return 0;
}

int rankcompare(const ranking &a, const ranking &b) {
    return (b.score > a.score) - (b.score < a.score);
}

void procreate() {
    // Stable, so equal scores keep pool order and a seeded run gives the
    // same selection with any standard library.
    std::stable_sort(genescore, genescore + poolsize,
                     [](const ranking &a, const ranking &b) { return rankcompare(a, b) < 0; });
    const int32_t third = poolsize / 3;
    const int32_t lastones = poolsize - third;
    printscores(third, lastones);
    for (int32_t i = 0; i < third; i++)
        genepool[genescore[lastones + i].number] = genepool[genescore[i].number];
    for (int32_t m = 0; m < poolsize; m++) mutate(m);
}

void mutate(int32_t g) {
    int8_t *table = genepool[g].table;
    int n = (draw() & 0x0FFF) % mutafactor;
    while (n-- > 0) {
        int k = draw() % genecount;
        int r = draw() & 0x1F;
        table[k] = int8_t((table[k] + r + 84) % 100);
    }
}

void randompool() {
    for (int32_t m = 0; m < poolsize; m++)
        for (int j = 0; j < genecount; j++) genepool[m].table[j] = int8_t(draw() % 100);
}
