// Reading the gene pool file a character at a time, so that a word may
// span two pieces, and telling it from a run log.
#include "plot/genepool.h"

#include "plot/runlog.h"

namespace quib::plot {

namespace {

bool white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

poolreader::poolreader(std::size_t chosen, std::size_t kept) : keep(kept) {
    result.chosen = chosen;
}

void poolreader::feed(std::string_view chunk) {
    for (char c : chunk) {
        if (white(c)) {
            if (inword) endword();
            line += c == '\n';
            continue;
        }
        if (!inword) {
            inword = integer = true;
            negative = false;
            wordline = line;
            chars = digits = 0;
            value = 0;
        }
        if (chars++ == 0 && (c == '+' || c == '-')) {
            negative = c == '-';
        } else if (digit(c)) {
            digits++;
            if (value < 1000000) value = value * 10 + (c - '0');
        } else {
            integer = false;
        }
    }
}

void poolreader::finish() {
    if (inword) endword();
}

void poolreader::endword() {
    inword = false;
    anyword = true;
    if (!integer || digits == 0) {
        if (!badline) badline = wordline;
        return;
    }
    long v = negative ? -value : value;
    if (v < 0 || v > 99) {
        v = 50;
        result.outofrange++;
    }
    g[result.leftover++] = static_cast<int>(v);
    if (result.leftover < genecount) return;
    result.leftover = 0;
    for (std::size_t j = 0; j < genecount; j++) {
        result.sum[j] += g[j];
        result.squares[j] += static_cast<double>(g[j]) * g[j];
    }
    const std::size_t m = result.count++;
    if (m < keep) result.members.push_back(g);
    if (m == result.chosen) result.brain = g;
}

filekind poolreader::kind(bool looksalog, std::size_t *badlineout) const {
    if (looksalog) return filekind::log;
    if (!anyword) return filekind::blank;
    if (badline == 0) return filekind::pool;
    if (badlineout) *badlineout = badline;
    return filekind::neither;
}

filekind kindof(std::string_view text, std::size_t *badline) {
    logreader log;
    poolreader pool;
    log.feed(text);
    log.finish();
    pool.feed(text);
    pool.finish();
    return pool.kind(log.looksalog(), badline);
}

genepool readpool(std::string_view text, std::size_t chosen, std::size_t keep) {
    poolreader r(chosen, keep);
    r.feed(text);
    r.finish();
    return r.pool();
}

}  // namespace quib::plot
