// Reading and writing the gene pool file.
#include "evolution/genefile.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/filecheck.h"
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

void generead(const char *fnam, genom *pool, int32_t poolsize) {
    const char *why;
    FILE *f = openregular(fnam, &why);
    if (!f) return;
    for (int32_t m = 0; m < poolsize; m++)
        for (int j = 0; j < genecount; j++) {
            long v;
            if (!scanint(f, &v)) {
                std::fclose(f);
                return;
            }
            pool[m].table[j] = int8_t(v < 0 || v > 99 ? 50 : v);
        }
    std::fclose(f);
}

// Counts the values the reader would take, as far as they go, and tells
// whether anything but white space follows them.
static void surplusof(FILE *f, int32_t poolsize, poolsurplus *surplus) {
    long long values = 0;
    surplus->text = false;
    for (;;) {
        int c;
        do c = std::getc(f);
        while (c != EOF && std::isspace(c));
        if (c == EOF) break;
        std::ungetc(c, f);
        long v;
        if (!scanint(f, &v)) {
            surplus->text = true;
            break;
        }
        values++;
    }
    const long long read = (long long)poolsize * genecount;
    surplus->members = 0;
    if (values > read) {
        const long long held = (values + genecount - 1) / genecount;
        surplus->members = held > INT32_MAX ? INT32_MAX : int32_t(held);
    }
}

const char *genecheck(const char *fnam, int32_t poolsize, poolsurplus *surplus) {
    *surplus = {};
    const char *why = targetcheck(fnam);
    if (why) return why;
    if (!savecheck(fnam, &why)) return why;
    FILE *f = openregular(fnam, &why);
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
    if (pool && c != EOF) {
        std::rewind(f);
        surplusof(f, poolsize, surplus);
    }
    std::fclose(f);
    if (!pool) return "Not a gene pool file";
    return nullptr;
}

static void putpool(FILE *f, const genom *pool, int32_t poolsize) {
    for (int32_t m = 0; m < poolsize; m++) {
        for (int j = 0; j < genecount; j++)
            std::fprintf(f, "%02d%c", pool[m].table[j], j % 15 == 14 ? '\n' : ' ');
        std::fputc('\n', f);
    }
}

// The old file is kept before it is replaced when it held more than the
// run read; without that copy it is not replaced at all. A file removed
// meanwhile leaves nothing to keep, and the pool is saved all the same.
static bool writepool(savefile *s, const genom *pool, int32_t poolsize, const char *keep,
                      const poolsurplus &surplus, std::string *kept, const char **why) {
    kept->clear();
    if (!s) return false;
    putpool(savestream(s), pool, poolsize);
    if (keep && surplus && !keepold(keep, kept, why)) {
        savecancel(s);
        return false;
    }
    if (!savecommit(s, why)) {
        unkeep(*kept);  // the old file is still there, as it was
        kept->clear();
        return false;
    }
    return true;
}

static void saykept(const char *fnam, int32_t poolsize, const poolsurplus &surplus,
                    const std::string &kept) {
    if (kept.empty()) return;
    if (surplus.members)
        std::fprintf(stderr,
                     "%s held %ld members, this run keeps %ld; the old file is kept as %s.\n", fnam,
                     long(surplus.members), long(poolsize), kept.c_str());
    else
        std::fprintf(stderr,
                     "%s held text after its genes, which this run does not keep; the old file "
                     "is kept as %s.\n",
                     fnam, kept.c_str());
}

bool genesave(const char *fnam, const genom *pool, int32_t poolsize, const poolsurplus &surplus,
              std::string *kept, const char **why) {
    *why = nullptr;
    return writepool(savebegin(fnam, why), pool, poolsize, fnam, surplus, kept, why);
}

bool genesnapshot(const char *fnam, const genom *pool, int32_t poolsize, const char **why) {
    *why = targetcheck(fnam);
    std::string kept;
    return !*why && writepool(savebegin(fnam, why), pool, poolsize, nullptr, {}, &kept, why);
}

bool genewrite(const char *fnam, const genom *pool, int32_t poolsize, const poolsurplus &surplus) {
    const char *why = nullptr;
    std::string kept;
    if (genesave(fnam, pool, poolsize, surplus, &kept, &why)) {
        saykept(fnam, poolsize, surplus, kept);
        return true;
    }
    std::fputs("WRITE ERROR!!\n", stderr);
    if (why) std::fprintf(stderr, "%s: %s\n", fnam, why);
    // The genes of a long run are not lost with the file: a copy goes to
    // the temporary folder, the home folder, or at last the error stream.
    for (const std::string &folder : asidefolders()) {
        std::string where;
        why = nullptr;
        if (writepool(saveaside(fnam, folder, &where, &why), pool, poolsize, nullptr, surplus,
                      &kept, &why)) {
            std::fprintf(stderr, "The gene pool is saved in %s instead.\n", where.c_str());
            holdseconds(1);
            return false;
        }
        std::fprintf(stderr, "No copy could be saved either: %s: %s\n", where.c_str(),
                     why ? why : "");
    }
    std::fputs("The gene pool follows:\n", stderr);
    putpool(stderr, pool, poolsize);
    std::fflush(stderr);
    holdseconds(1);
    return false;
}

}  // namespace quib
