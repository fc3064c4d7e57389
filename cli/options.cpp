// The option table, its parser and the help text.
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/version.h"
#include "core/settings.h"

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

// printf's text appended to out.
static void addf(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void addf(std::string &out, const char *fmt, ...) {
    va_list ap, again;
    va_start(ap, fmt);
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        const size_t at = out.size();
        out.resize(at + size_t(n) + 1);
        std::vsnprintf(&out[at], size_t(n) + 1, fmt, again);
        out.resize(at + size_t(n));
    }
    va_end(again);
}

static parseoutcome ended(parseoutcome::ending how, std::string text) {
    parseoutcome o;
    o.how = how;
    o.text = std::move(text);
    return o;
}

const optstruct *findoption(const char *opt, const std::vector<optstruct> &rows) {
    const char *text = opt + 1;
    const optstruct *found = nullptr;
    for (const optstruct &o : rows) {
        if (!o.meaning) break;
        if (o.swi && std::strncmp(o.swi, text, std::strlen(o.swi)) == 0) found = &o;
    }
    return found;
}

// 64 bits wherever long has 32: the saturation goes one past INT32_MAX.
static int64_t widthtop(const optstruct &o) { return o.wide ? INT32_MAX : 32767; }

int64_t highest(const optstruct &o) {
    return o.maxv == -1 ? widthtop(o) : std::min<int64_t>(o.maxv, widthtop(o));
}

parseoutcome oneoption(settings &into, const char *opt, const optstruct *own, bool whole) {
    const char *text = opt + 1;
    const std::vector<optstruct> rows = options(own);  // found points into it
    const optstruct *found = findoption(opt, rows);
    std::string why;
    if (!found) {
        addf(why, " Unknown option %s\n", opt);
        return ended(parseoutcome::refused, why);
    }
    const char *valuetext = text + std::strlen(found->swi);
    const int64_t top = widthtop(*found);
    int64_t v;
    if (!readint(valuetext, top, whole, &v)) {
        if (*valuetext == '\0')
            addf(why, " Option %s: need an integer\n", found->swi);
        else
            addf(why, " Option %s: `%s' is not an integer\n", found->swi, valuetext);
        return ended(parseoutcome::refused, why);
    }
    if (v < found->minv) {
        addf(why, " Value too low in option %s\n", opt);
        return ended(parseoutcome::refused, why);
    }
    if (v > highest(*found)) {
        addf(why, " Value too high in option %s\n", opt);
        return ended(parseoutcome::refused, why);
    }
    if (found->wide)
        into.*found->wide = int32_t(v);
    else
        into.*found->var = setting(v);
    return {};
}

parseoutcome dooptions(settings &into, int argc, char **argv, const optstruct *own, bool whole) {
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (a[0] == '-') {
            // The long forms that packagers' tools ask every program for.
            if (std::strcmp(a, "--version") == 0) {
                std::string version;
                addf(version, "%s %s\n", programname, programversion);
                return ended(parseoutcome::shown, version);
            }
            if (std::strcmp(a, "--help") == 0) a = "-h";
            if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "-?") == 0)
                return ended(parseoutcome::shown, helptext(into, argv[0], own));
            parseoutcome o = oneoption(into, a, own, whole);
            if (o.how != parseoutcome::read) return o;
        } else if (!into.genefile) {
            into.genefile = a;
        } else {
            return ended(parseoutcome::refused, " Need only one Filename.\n");
        }
    }
    if (!into.genefile) into.genefile = dea_genefile;
    return {};
}

std::string helptext(const settings &shown, const char *pname, const optstruct *own) {
    std::string out;
    addf(out, "Usage: %s [options] [filename]\n", pname);
    for (const optstruct &o : options(own)) {
        if (!o.meaning) break;
        if (!o.swi) {
            addf(out, "%s\n", o.meaning);
            continue;
        }
        addf(out, " -%-3s : %s", o.swi, o.meaning);
        const long long value = o.wide ? shown.*o.wide : shown.*o.var;
        if (value == -1)
            out += ".\n";
        else
            addf(out, " (%lld).\n", value);
    }
    out += " -h or -? for help\n";
    return out;
}

}  // namespace quib
