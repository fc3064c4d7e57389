// quibweb's answers to its page, so that the page restates none of the
// program's rules: the pool a run's options open and its size, and the
// option table and what the parser makes of each option typed (for the
// settings form), by the option parser and quibgfx's profile; and the name
// an old pool is kept under before it is replaced, by the saves' own rule.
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

// A string as JSON writes it; the page's text is UTF-8, which stays as is.
std::string jsontext(const std::string &s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string jsonnumber(long long v) { return std::to_string(v); }

long long valueof(const settings &cfg, const optstruct &o) {
    return o.wide ? cfg.*o.wide : cfg.*o.var;
}

// The words of a line, one a line, as the page hands them over.
std::vector<std::string> wordsof(const char *words) {
    std::vector<std::string> args;
    for (const char *at = words; *at;) {
        const char *end = std::strchr(at, '\n');
        const std::size_t n = end ? std::size_t(end - at) : std::strlen(at);
        if (n) args.emplace_back(at, n);
        at += n + (end ? 1 : 0);
    }
    return args;
}

// The settings a run takes from words (its options, one a line) after what
// the profile gives, and its pool's name (the words hold it, so it is
// copied); false when the parser ends the run there, having said why as
// the run would.
bool parsed(const char *words, settings &cfg, std::string &pool) {
    std::vector<std::string> args{"quibweb"};
    for (std::string &w : wordsof(words)) args.push_back(std::move(w));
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

// The option table as the help shows it, for the settings form, as a new
// JSON string the page frees: {"rows": [...]}, each row a group's heading
// ({"group": text}) or an option ({"swi", "min", "max", "meaning",
// "default"}), max the highest value the parser takes.
EMSCRIPTEN_KEEPALIVE char *quibwebtable() {
    using namespace quib;
    std::string out = "{\"rows\": [";
    bool first = true;
    for (const optstruct &o : options(profile.options)) {
        if (!o.meaning) break;
        out += first ? "\n" : ",\n";
        first = false;
        if (!o.swi) {
            out += "{\"group\": " + jsontext(o.meaning) + "}";
            continue;
        }
        out += "{\"swi\": " + jsontext(o.swi) + ", \"min\": " + jsonnumber(o.minv) +
               ", \"max\": " + jsonnumber(highest(o)) + ", \"meaning\": " + jsontext(o.meaning) +
               ", \"default\": " + jsonnumber(valueof(profile.defaults, o)) + "}";
    }
    return strdup((out + "\n]}\n").c_str());
}

// What the parser makes of a line (words: its words, one a line), as a new
// JSON string the page frees: the run's verdict ("how": read, shown or
// refused, with "said", what it prints then) and, for each word, the row
// it sets ("swi", null for a file name or a word no row takes), the text
// after the switch ("value"), and what the row would get from it alone
// ("taken") or why it can't ("said"), as the parser says it of that word
// wherever it stands.
EMSCRIPTEN_KEEPALIVE char *quibwebwords(const char *words) {
    using namespace quib;
    const std::vector<std::string> list = wordsof(words);
    std::vector<std::string> args{"quibweb"};
    args.insert(args.end(), list.begin(), list.end());
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    settings cfg = profile.defaults;
    const parseoutcome whole =
        dooptions(cfg, int(args.size()), argv.data(), profile.options, profile.wholenumbers);
    const char *const how[] = {"read", "shown", "refused"};
    std::string out = std::string("{\"how\": \"") + how[whole.how] +
                      "\", \"said\": " + jsontext(whole.text) + ", \"words\": [";
    const std::vector<optstruct> rows = options(profile.options);
    for (std::size_t i = 0; i < list.size(); i++) {
        const std::string &w = list[i];
        out += i ? ",\n" : "\n";
        const optstruct *row = w[0] == '-' ? findoption(w.c_str(), rows) : nullptr;
        if (!row) {
            out += "{\"swi\": null}";
            continue;
        }
        settings alone = profile.defaults;
        const parseoutcome o = oneoption(alone, w.c_str(), profile.options, profile.wholenumbers);
        out += "{\"swi\": " + jsontext(row->swi) +
               ", \"value\": " + jsontext(w.substr(1 + std::strlen(row->swi)));
        if (o.how == parseoutcome::read)
            out += ", \"taken\": " + jsonnumber(valueof(alone, *row)) + "}";
        else
            out += ", \"said\": " + jsontext(o.text) + "}";
    }
    return strdup((out + "\n]}\n").c_str());
}

}  // extern "C"
