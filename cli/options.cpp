// The option table, its parser and the help text.
#include "cli/options.h"
#include "core/program.h"
#include "core/quit.h"
#include "core/settings.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

static const optstruct head[] = {
    {nullptr, 0, 0, nullptr, "---Options---                      (default in brackets)"},
    {nullptr, 0, 0, nullptr, "Playfield"},
    {&begindist, 1, 256, "d", "Initial distance between snails"},
    {&xsize, 1, -1, "x", "X dimension of playfield (must be multiple of -d)"},
    {&ysize, 1, -1, "y", "Y dimension of playfield (must be multiple of -d)"},
    {&months, 1, -1, "mon", "Number of months in a year"},
    {&tijdfactor, 1, -1, "day", "Month has -day * -d * -d days"},
    {nullptr, 0, 0, nullptr, "Evolution"},
    {&poolsize, 3, -1, "g", "Gene pool size"},
    {&mutafactor, 1, 100, "ms", "Mutation speed"},
    {&seed, 0, -1, "rnd", "Random number seed"},
    {nullptr, 0, 0, nullptr, "Presentation"},
    {&scrxdimen, 1, -1, "sx", "X dimension of screen"},
    {&scrydimen, 1, -1, "sy", "Y dimension of screen"},
};

static const optstruct tail[] = {
    {&musleeptime, 0, -1, "sle", "1/100 seconds to sleep between screen updates"},
    {&sleeptime, 0, 60, "pau", "Seconds to pause between years"},
    {&makelog, 0, 1, "log", "Make a .log file"},
    {nullptr, 0, 0, nullptr, "Snail brain"},
    {&acemote0, 0, 1, "e0", "Activate emotion 0"},
    {&acemote1, 0, 1, "e1", "Activate emotion 1"},
    {&ackoffie, 0, 1, "cof", "Activate coffee"},
    {&acMTV, 0, 1, "MTV", "Activate MTV"},
    {&htresh0, 0, 1000, "h0", "Hunger treshhold 0"},
    {&htresh1, 0, 1000, "h1", "Hunger treshhold 1"},
    {nullptr, 0, 0, nullptr, nullptr},
};

// The whole table: the shared rows with the display's own spliced in.
static const std::vector<optstruct> &options() {
    static const std::vector<optstruct> rows = [] {
        std::vector<optstruct> v(std::begin(head), std::end(head));
        for (const optstruct *o = displayoptions; o->meaning; o++) v.push_back(*o);
        v.insert(v.end(), std::begin(tail), std::end(tail));
        return v;
    }();
    return rows;
}

// "%d" as scanf reads it; a number beyond 16 bits saturates just past the
// int16 range, so it meets the too-high or too-low check of its row.
static bool readint(const char *s, long *value) {
    while (std::isspace(static_cast<unsigned char>(*s))) s++;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    long v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*s)); s++)
        if (v <= 32768) v = v * 10 + (*s - '0');
    if (v > 32768) v = 32768;
    *value = negative ? -v : v;
    return true;
}

void oneoption(const char *opt) {
    const char *text = opt + 1;
    const optstruct *found = nullptr;
    for (const optstruct &o : options()) {
        if (!o.meaning) break;
        if (o.swi && std::strncmp(o.swi, text, std::strlen(o.swi)) == 0) found = &o;
    }
    if (!found) {
        std::fprintf(stderr, " Unknown option %s\n", opt);
        quit(1);
    }
    const char *valuetext = text + std::strlen(found->swi);
    long v;
    if (!readint(valuetext, &v)) {
        if (*valuetext == '\0')
            std::fprintf(stderr, " Option %s: need an integer\n", found->swi);
        else
            std::fprintf(stderr, " Option %s: `%s' is not an integer\n", found->swi, valuetext);
        quit(1);
    }
    if (v < found->minv) {
        std::fprintf(stderr, " Value too low in option %s\n", opt);
        quit(1);
    }
    if ((found->maxv != -1 && v > found->maxv) || v > 32767) {
        std::fprintf(stderr, " Value too high in option %s\n", opt);
        quit(1);
    }
    *found->var = setting(v);
}

void dooptions(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (a[0] == '-') {
            if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "-?") == 0) {
                printhelp(argv[0]);
                quit(0);
            }
            oneoption(a);
        } else if (!genefile) {
            genefile = a;
        } else {
            std::fputs(" Need only one Filename.\n", stderr);
            quit(1);
        }
    }
    if (!genefile) genefile = dea_genefile;
}

void printhelp(const char *pname) {
    std::printf("Usage: %s [options] [filename]\n", pname);
    for (const optstruct &o : options()) {
        if (!o.meaning) break;
        if (!o.swi) {
            std::printf("%s\n", o.meaning);
            continue;
        }
        std::printf(" -%-3s : %s", o.swi, o.meaning);
        if (*o.var == -1)
            std::printf(".\n");
        else
            std::printf(" (%d).\n", *o.var);
    }
    std::printf(" -h or -? for help\n");
}
