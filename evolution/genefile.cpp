// Reading and writing the gene pool file.
#include "evolution/genefile.h"
#include "core/settings.h"
#include "core/world.h"
#include "platform/clock.h"
#include "platform/savefile.h"
#include <cctype>
#include <cstdio>

namespace quib {

// Reads one decimal integer as "%d" would: white space, a sign, digits.
// Values too large for any gene saturate instead of overflowing.
static bool scanint(FILE *f, long *value) {
    int c;
    do c = std::getc(f); while (c != EOF && std::isspace(c));
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(f);
    }
    if (c == EOF || !std::isdigit(c)) return false;
    long v = 0;
    while (c != EOF && std::isdigit(c)) {
        if (v < 1000000) v = v * 10 + (c - '0');
        c = std::getc(f);
    }
    if (c != EOF) std::ungetc(c, f);
    *value = negative ? -v : v;
    return true;
}

void generead(const char *fnam) {
    FILE *f = std::fopen(fnam, "r");
    if (!f) return;
    for (int32_t m = 0; m < cfg.poolsize; m++)
        for (int j = 0; j < genecount; j++) {
            long v;
            if (!scanint(f, &v)) {
                std::fclose(f);
                return;
            }
            world.genepool[m].table[j] = int8_t(v < 0 || v > 99 ? 50 : v);
        }
    std::fclose(f);
}

bool genewrite(const char *fnam) {
    const char *why = nullptr;
    savefile *s = savebegin(fnam, &why);
    bool ok = s != nullptr;
    if (ok) {
        FILE *f = savestream(s);
        for (int32_t m = 0; m < cfg.poolsize; m++) {
            for (int j = 0; j < genecount; j++)
                std::fprintf(f, "%02d%c", world.genepool[m].table[j], j % 15 == 14 ? '\n' : ' ');
            std::fputc('\n', f);
        }
        ok = savecommit(s, &why);
    }
    if (!ok) {
        std::fputs("WRITE ERROR!!\n", stderr);
        if (why) std::fprintf(stderr, "%s: %s\n", fnam, why);
        holdseconds(1);
    }
    return ok;
}

}  // namespace quib
