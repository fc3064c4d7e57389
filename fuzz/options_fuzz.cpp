// libFuzzer target for the option parser: the input is an argument list
// (NUL between arguments), parsed from the defaults. After a parse that
// takes every argument, each setting is untouched or inside its range; one
// that stops says why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/profile.h"
#include "cli/options.h"
#include "core/settings.h"

using namespace quib;

namespace {

// The ranges as documented for users, kept apart from the parser's table so
// that a wrong row there shows up here; -1 as highest means up to 32767.
struct range {
    const char *swi;
    setting settings::*var;
    int lowest;
    int highest;
};

const range ranges[] = {
    {"d", &settings::begindist, 1, 256},    {"x", &settings::xsize, 1, -1},
    {"y", &settings::ysize, 1, -1},         {"mon", &settings::months, 1, -1},
    {"day", &settings::tijdfactor, 1, -1},  {"g", &settings::poolsize, 3, -1},
    {"ms", &settings::mutafactor, 1, 100},  {"rnd", &settings::seed, 0, -1},
    {"sx", &settings::scrxdimen, 1, -1},    {"sy", &settings::scrydimen, 1, -1},
#ifdef QUIB_FUZZ_GFX
    {"el", &settings::blokje, 1, 20},
#endif
    {"sle", &settings::musleeptime, 0, -1}, {"pau", &settings::sleeptime, 0, 60},
    {"log", &settings::makelog, 0, 1},      {"e0", &settings::acemote0, 0, 1},
    {"e1", &settings::acemote1, 0, 1},      {"cof", &settings::ackoffie, 0, 1},
    {"MTV", &settings::acMTV, 0, 1},        {"h0", &settings::htresh0, 0, 1000},
    {"h1", &settings::htresh1, 0, 1000},
};

#ifdef QUIB_FUZZ_GFX
const char *const programname = "quibgfx";
#else
const char *const programname = "quibtty";
#endif

settings parsed;  // what the last parse made of the defaults

[[noreturn]] void fail(const char *what, const std::vector<std::string> &args) {
    std::fprintf(stderr, "PROPERTY FAILED: %s\n  arguments:", what);
    for (const std::string &a : args) std::fprintf(stderr, " [%s]", a.c_str());
    std::fputc('\n', stderr);
    std::abort();
}

// The switches that the help text lists, so the harness notices a row that
// its own list lacks.
std::set<std::string> helpswitches() {
    std::istringstream help(helptext(profile.defaults, programname, profile.options));
    std::set<std::string> found;
    std::string line;
    char swi[16];
    int n;
    while (std::getline(help, line))
        if (n = 0, std::sscanf(line.c_str(), " -%15s :%n", swi, &n) == 1 && n > 0)
            found.insert(swi);
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::set<std::string> listed;
    for (const range &r : ranges) listed.insert(r.swi);
    if (helpswitches() != listed) {
        std::fputs("the harness's ranges do not cover the option table's rows\n", stderr);
        std::abort();
    }
    return 0;
}

namespace {

setting updatedefault;

// One parse from the defaults, with every ranged setting first set to
// mark; the status the program would end with when the parse stopped, -1
// when it took every argument.
int parse(std::vector<char *> &argv, setting mark, const std::vector<std::string> &args) {
    parsed = profile.defaults;
    updatedefault = parsed.updatefac;
    for (const range &r : ranges) parsed.*r.var = mark;
    const parseoutcome o = dooptions(parsed, int(argv.size() - 1), argv.data(), profile.options);
    if (o.how == parseoutcome::read) {
        if (!o.text.empty()) fail("a message although every argument was taken", args);
        return -1;
    }
    // What the program prints is a line, or the help's lines.
    if (o.text.empty() || o.text.back() != '\n') fail("stopped without a line to print", args);
    return o.status();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> args;
    const char *p = reinterpret_cast<const char *>(data);
    const char *end = p + size;
    while (p < end) {
        const char *nul = static_cast<const char *>(std::memchr(p, '\0', size_t(end - p)));
        const char *stop = nul ? nul : end;
        args.emplace_back(p, stop);
        p = nul ? stop + 1 : end;
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(programname));
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    int helps = 0, names = 0, options = 0;
    const char *firstname = nullptr;
    for (size_t i = 1; i + 1 < argv.size(); i++) {
        const char *a = argv[i];
        if (a[0] != '-') {
            if (!names++) firstname = a;
        } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "-?") == 0 ||
                   std::strcmp(a, "--help") == 0 || std::strcmp(a, "--version") == 0) {
            helps++;
        } else {
            options++;
        }
    }

    // Marks that no row accepts tell an untouched setting from a stored
    // value (seed and the screen sizes default to -1, itself out of range);
    // two of them, in case the parser happens to store the first.
    const setting marks[2] = {-32768, -12345};
    setting first[sizeof ranges / sizeof ranges[0]];
    for (int pass = 0; pass < 2; pass++) {
        const int status = parse(argv, marks[pass], args);
        if (status == 0 && helps == 0) fail("ended with status 0 without help or version", args);
        if (status == 1 && options == 0 && names < 2)
            fail("an error without an option or a second file name", args);
        if (status != -1 && status != 0 && status != 1)
            fail("an exit status other than 0 or 1", args);
        if (status != -1) return 0;

        if (helps) fail("returned although help or version was asked", args);
        if (names > 1) fail("returned with two file names", args);
        if (!parsed.genefile) fail("genefile is unset", args);
        if (parsed.genefile != (names ? firstname : dea_genefile))
            fail("genefile is not the name given", args);
        if (parsed.updatefac != updatedefault) fail("updatefac has no option but changed", args);
        for (size_t i = 0; i < sizeof ranges / sizeof ranges[0]; i++) {
            const range &r = ranges[i];
            const int v = parsed.*r.var;
            if (pass == 0) first[i] = setting(v);
            const bool untouched = v == marks[pass] && (pass == 0 || first[i] == marks[0]);
            const int highest = r.highest == -1 ? 32767 : r.highest;
            if (!untouched && (v < r.lowest || v > highest)) {
                std::fprintf(stderr, "setting of -%s is %d\n", r.swi, v);
                fail("a setting outside its range", args);
            }
        }
    }
    return 0;
}
