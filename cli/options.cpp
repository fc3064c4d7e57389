// The option table, its parser and the help text.
#include "cli/options.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/version.h"
#include "core/settings.h"
#include "platform/quit.h"

namespace quib {

static const optstruct head[] = {
    {nullptr, 0, 0, nullptr, "---Options---                      (default in brackets)"},
    {nullptr, 0, 0, nullptr, "Playfield"},
    {&settings::begindist, 1, 256, "d", "Initial distance between snails"},
    {&settings::xsize, 1, -1, "x", "X dimension of playfield (must be multiple of -d)"},
    {&settings::ysize, 1, -1, "y", "Y dimension of playfield (must be multiple of -d)"},
    {&settings::months, 1, -1, "mon", "Number of months in a year"},
    {&settings::tijdfactor, 1, -1, "day", "Month has -day * -d * -d days"},
    {nullptr, 0, 0, nullptr, "Evolution"},
    {&settings::poolsize, 3, -1, "g", "Gene pool size"},
    {&settings::mutafactor, 1, 100, "ms", "Mutation speed"},
    {&settings::seed, 0, -1, "rnd", "Random number seed"},
    {nullptr, 0, 0, nullptr, "Presentation"},
    {&settings::scrxdimen, 1, -1, "sx", "X dimension of screen"},
    {&settings::scrydimen, 1, -1, "sy", "Y dimension of screen"},
};

static const optstruct tail[] = {
    {&settings::musleeptime, 0, -1, "sle", "1/100 seconds to sleep between screen updates"},
    {&settings::sleeptime, 0, 60, "pau", "Seconds to pause between years"},
    {&settings::makelog, 0, 1, "log", "Make a .log file"},
    {nullptr, 0, 0, nullptr, "Snail brain"},
    {&settings::acemote0, 0, 1, "e0", "Activate emotion 0"},
    {&settings::acemote1, 0, 1, "e1", "Activate emotion 1"},
    {&settings::ackoffie, 0, 1, "cof", "Activate coffee"},
    {&settings::acMTV, 0, 1, "MTV", "Activate MTV"},
    // "treshhold" is the help's own spelling, which users and scripts know.
    {&settings::htresh0, 0, 1000, "h0", "Hunger treshhold 0"},
    {&settings::htresh1, 0, 1000, "h1", "Hunger treshhold 1"},
    {nullptr, 0, 0, nullptr, nullptr},
};

std::vector<optstruct> options(const optstruct *own) {
    std::vector<optstruct> v(std::begin(head), std::end(head));
    for (const optstruct *o = own; o->meaning; o++) v.push_back(*o);
    v.insert(v.end(), std::begin(tail), std::end(tail));
    return v;
}

// "%d" as scanf reads it; a number beyond the row's width saturates just
// past its range, so it meets the too-high or too-low check of its row.
// whole also refuses anything after the digits.
static bool readint(const char *s, int64_t top, bool whole, int64_t *value) {
    while (std::isspace(static_cast<unsigned char>(*s))) s++;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    int64_t v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*s)); s++)
        if (v <= top + 1) v = v * 10 + (*s - '0');
    if (whole && *s) return false;
    if (v > top + 1) v = top + 1;
    *value = negative ? -v : v;
    return true;
}

void oneoption(settings &into, const char *opt, const optstruct *own, bool whole) {
    const char *text = opt + 1;
    const optstruct *found = nullptr;
    const std::vector<optstruct> rows = options(own);  // found points into it
    for (const optstruct &o : rows) {
        if (!o.meaning) break;
        if (o.swi && std::strncmp(o.swi, text, std::strlen(o.swi)) == 0) found = &o;
    }
    if (!found) {
        std::fprintf(stderr, " Unknown option %s\n", opt);
        quit(1);
    }
    const char *valuetext = text + std::strlen(found->swi);
    // 64 bits wherever long has 32: the saturation goes one past INT32_MAX.
    const int64_t top = found->wide ? INT32_MAX : 32767;
    int64_t v;
    if (!readint(valuetext, top, whole, &v)) {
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
    if ((found->maxv != -1 && v > found->maxv) || v > top) {
        std::fprintf(stderr, " Value too high in option %s\n", opt);
        quit(1);
    }
    if (found->wide)
        into.*found->wide = int32_t(v);
    else
        into.*found->var = setting(v);
}

void dooptions(settings &into, int argc, char **argv, const optstruct *own, bool whole) {
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (a[0] == '-') {
            // The long forms that packagers' tools ask every program for.
            if (std::strcmp(a, "--version") == 0) {
                std::printf("%s %s\n", programname, programversion);
                quit(0);
            }
            if (std::strcmp(a, "--help") == 0) a = "-h";
            if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "-?") == 0) {
                printhelp(into, argv[0], own);
                quit(0);
            }
            oneoption(into, a, own, whole);
        } else if (!into.genefile) {
            into.genefile = a;
        } else {
            std::fputs(" Need only one Filename.\n", stderr);
            quit(1);
        }
    }
    if (!into.genefile) into.genefile = dea_genefile;
}

void printhelp(const settings &shown, const char *pname, const optstruct *own) {
    std::printf("Usage: %s [options] [filename]\n", pname);
    for (const optstruct &o : options(own)) {
        if (!o.meaning) break;
        if (!o.swi) {
            std::printf("%s\n", o.meaning);
            continue;
        }
        std::printf(" -%-3s : %s", o.swi, o.meaning);
        const long long value = o.wide ? shown.*o.wide : shown.*o.var;
        if (value == -1)
            std::printf(".\n");
        else
            std::printf(" (%lld).\n", value);
    }
    std::printf(" -h or -? for help\n");
}

}  // namespace quib
