// Reading the gene pool file and telling it from a run log.
#include "plot/genepool.h"

namespace quib::plot {

namespace {

bool white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// The word at the start of s, which starts at no white space.
std::string_view word(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && !white(s[n])) n++;
    return s.substr(0, n);
}

// A sign and digits; saturates far above any gene, as the programs do.
bool integer(std::string_view w, long &value) {
    bool negative = false;
    if (!w.empty() && (w[0] == '+' || w[0] == '-')) {
        negative = w[0] == '-';
        w.remove_prefix(1);
    }
    if (w.empty()) return false;
    long v = 0;
    for (char c : w) {
        if (!digit(c)) return false;
        if (v < 1000000) v = v * 10 + (c - '0');
    }
    value = negative ? -v : v;
    return true;
}

// The header as parselog knows it, and "year" with the blank it needs.
bool logline(std::string_view line) {
    const std::string_view header = "new run, options:";
    if (line.substr(0, header.size()) == header) return true;
    return line.size() > 4 && line.substr(0, 4) == "year" && (line[4] == ' ' || line[4] == '\t');
}

// Calls f(word) for each word of text, with the line it is on; stops when
// f returns false.
template <class F>
void eachword(std::string_view text, F f) {
    std::size_t line = 1;
    while (!text.empty()) {
        if (white(text[0])) {
            line += text[0] == '\n';
            text.remove_prefix(1);
            continue;
        }
        std::string_view w = word(text);
        if (!f(w, line)) return;
        text.remove_prefix(w.size());
    }
}

}  // namespace

filekind kindof(std::string_view text, std::size_t *badline) {
    bool blank = true;
    for (std::string_view rest = text; !rest.empty();) {
        std::size_t end = rest.find('\n');
        if (logline(rest.substr(0, end))) return filekind::log;
        rest.remove_prefix(end == rest.npos ? rest.size() : end + 1);
    }
    std::size_t bad = 0;
    eachword(text, [&](std::string_view w, std::size_t line) {
        blank = false;
        long v;
        if (!integer(w, v)) bad = line;
        return bad == 0;
    });
    if (blank) return filekind::blank;
    if (bad == 0) return filekind::pool;
    if (badline) *badline = bad;
    return filekind::neither;
}

genepool readpool(std::string_view text) {
    genepool pool;
    genes g{};
    std::size_t n = 0;
    eachword(text, [&](std::string_view w, std::size_t) {
        long v;
        if (!integer(w, v)) return true;
        if (v < 0 || v > 99) {
            v = 50;
            pool.outofrange++;
        }
        g[n++] = static_cast<int>(v);
        if (n == genecount) {
            pool.members.push_back(g);
            n = 0;
        }
        return true;
    });
    pool.leftover = n;
    return pool;
}

}  // namespace quib::plot
