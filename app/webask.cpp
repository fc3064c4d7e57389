// quibweb's answers to its page, so that the page restates none of the
// program's rules: the pool a run's options open and its size, by the
// option parser and quibgfx's profile, and the name an old pool is kept
// under before it is replaced, by the saves' own rule.
#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/profile.h"
#include "cli/options.h"
#include "platform/savefile.h"

namespace quib {

namespace {

// The settings a run takes from words (its options, one a line) after what
// the profile gives, and its pool's name (the words hold it, so it is
// copied); false when the parser ends the run there, having said why as
// the run would.
bool parsed(const char *words, settings &cfg, std::string &pool) {
    std::vector<std::string> args{"quibweb"};
    for (const char *at = words; *at;) {
        const char *end = std::strchr(at, '\n');
        const std::size_t n = end ? std::size_t(end - at) : std::strlen(at);
        if (n) args.emplace_back(at, n);
        at += n + (end ? 1 : 0);
    }
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    cfg = profile.defaults;
    const parseoutcome out =
        dooptions(cfg, int(args.size()), argv.data(), profile.options, profile.wholenumbers);
    if (out.how == parseoutcome::read) {
        pool = cfg.genefile;
        return true;
    }
    std::fputs(out.text.c_str(), out.how == parseoutcome::refused ? stderr : stdout);
    std::fflush(stdout);
    std::fflush(stderr);
    return false;
}

}  // namespace

}  // namespace quib

extern "C" {

// The pool file a run with these options opens (words: the options, one a
// line), as a new string the page frees; null when the options end the run
// before it opens one.
EMSCRIPTEN_KEEPALIVE char *quibwebpoolname(const char *words) {
    quib::settings cfg;
    std::string pool;
    return quib::parsed(words, cfg, pool) ? strdup(pool.c_str()) : nullptr;
}

// The members of that run's pool, or -1 likewise.
EMSCRIPTEN_KEEPALIVE int quibwebpoolsize(const char *words) {
    quib::settings cfg;
    std::string pool;
    return quib::parsed(words, cfg, pool) ? int(cfg.poolsize) : -1;
}

// The name the file name would be kept under now, before a save replaced
// it, as a new string the page frees; null when it has none, after saying
// why as a run's start says it.
EMSCRIPTEN_KEEPALIVE char *quibwebkeptname(const char *name) {
    std::string kept;
    const char *why = nullptr;
    if (quib::keepcheck(name, &kept, &why)) return strdup(kept.c_str());
    std::fprintf(stderr, "%s: %s\n", kept.c_str(), why);
    return nullptr;
}

}  // extern "C"
