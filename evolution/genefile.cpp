// Reading and writing the gene pool file.
#include "evolution/genefile.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "core/settings.h"
#include "core/world.h"
#include "platform/clock.h"
#include "platform/savefile.h"

namespace quib {

// Reads one decimal integer as "%d" would: white space, a sign, digits.
// Values too large for any gene saturate instead of overflowing.
static bool scanint(FILE *f, long *value) {
    int c;
    do c = std::getc(f);
    while (c != EOF && std::isspace(c));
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

const char *genecheck(const char *fnam) {
    const char *why = nullptr;
    if (!savecheck(fnam, &why)) return why;
    FILE *f = std::fopen(fnam, "r");
    if (!f) return nullptr;  // read as no file at all
    int c;
    do c = std::getc(f);
    while (c != EOF && std::isspace(c));
    long v;
    bool pool = c == EOF;
    if (!pool) {
        std::ungetc(c, f);
        pool = scanint(f, &v);
    }
    std::fclose(f);
    return pool ? nullptr : "Not a gene pool file";
}

static bool writepool(savefile *s, const char **why) {
    if (!s) return false;
    FILE *f = savestream(s);
    for (int32_t m = 0; m < cfg.poolsize; m++) {
        for (int j = 0; j < genecount; j++)
            std::fprintf(f, "%02d%c", world.genepool[m].table[j], j % 15 == 14 ? '\n' : ' ');
        std::fputc('\n', f);
    }
    return savecommit(s, why);
}

bool genewrite(const char *fnam) {
    const char *why = nullptr;
    if (writepool(savebegin(fnam, &why), &why)) return true;
    std::fputs("WRITE ERROR!!\n", stderr);
    if (why) std::fprintf(stderr, "%s: %s\n", fnam, why);
    // The genes of a long run are not lost with the file: a copy goes to
    // the temporary folder.
    std::string where;
    why = nullptr;
    if (writepool(saveaside(fnam, &where, &why), &why))
        std::fprintf(stderr, "The gene pool is saved in %s instead.\n", where.c_str());
    else
        std::fprintf(stderr, "No copy could be saved either: %s: %s\n", where.c_str(),
                     why ? why : "");
    holdseconds(1);
    return false;
}

}  // namespace quib
