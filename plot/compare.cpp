// Grouping runs by their options less the seed, and the spread of a
// setting's runs per column.
#include "plot/compare.h"

#include <algorithm>
#include <set>

namespace quib::plot {

namespace {

std::vector<std::string> words(const std::string &s) {
    std::vector<std::string> w;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') j++;
        if (j > i) w.push_back(s.substr(i, j - i));
        i = j;
    }
    return w;
}

// The seed is what varies within a setting: -rnd and its digits.
bool seedword(const std::string &w) {
    if (w.compare(0, 4, "-rnd") != 0) return false;
    return std::all_of(w.begin() + 4, w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string join(const std::vector<std::string> &w) {
    std::string s;
    for (const std::string &x : w) s += (s.empty() ? "" : " ") + x;
    return s;
}

// A short run's bins are its years.
std::vector<bin> binsof(const logrun &run, measure m) {
    const binner &b = m == measure::top   ? run.topbins
                      : m == measure::avg ? run.avgbins
                                          : run.percbins;
    if (!b.bins().empty()) return b.bins();
    return pointbins((m == measure::top   ? run.top
                      : m == measure::avg ? run.avg
                                          : run.perc)
                         .points());
}

}  // namespace

comparison compareruns(const std::vector<const logrun *> &runs) {
    comparison c;
    std::vector<std::vector<std::string>> kept;  // each setting's words
    std::vector<bool> known;
    for (const logrun *run : runs) {
        if (!run->years) continue;
        std::vector<std::string> w;
        for (const std::string &x : words(run->options))
            if (!seedword(x)) w.push_back(x);
        const std::string options = run->hasheader ? join(w) : "";
        std::size_t k = 0;
        while (k < c.settings.size() &&
               (c.settings[k].options != options || known[k] != run->hasheader))
            k++;
        if (k == c.settings.size()) {
            c.settings.push_back({options, "", {}});
            kept.push_back(run->hasheader ? w : std::vector<std::string>{});
            known.push_back(run->hasheader);
        }
        c.settings[k].runs.push_back(run);
        if (c.runs++ == 0) {
            c.firstyear = run->firstyear;
            c.lastyear = run->lastyear;
        }
        c.firstyear = std::min(c.firstyear, run->firstyear);
        c.lastyear = std::max(c.lastyear, run->lastyear);
    }
    // Options that every setting with a header shares say nothing apart.
    std::set<std::string> common;
    bool first = true;
    for (std::size_t k = 0; k < kept.size(); k++) {
        if (!known[k]) continue;
        std::set<std::string> these(kept[k].begin(), kept[k].end());
        if (first) {
            common = these;
            first = false;
        } else {
            std::set<std::string> both;
            std::set_intersection(common.begin(), common.end(), these.begin(), these.end(),
                                  std::inserter(both, both.end()));
            common = both;
        }
    }
    if (c.settings.size() < 2) common.clear();
    std::vector<std::string> shared;
    for (std::size_t k = 0; k < kept.size(); k++) {
        std::vector<std::string> rest;
        for (const std::string &w : kept[k]) {
            if (!common.count(w)) {
                rest.push_back(w);
            } else if (std::find(shared.begin(), shared.end(), w) == shared.end()) {
                shared.push_back(w);
            }
        }
        setting &s = c.settings[k];
        s.label = !known[k]        ? "options unknown"
                  : !rest.empty()  ? join(rest)
                  : common.empty() ? "no options"
                                   : "no other options";
    }
    c.common = join(shared);
    return c;
}

double endvalue(const logrun &run, measure m) {
    const std::vector<bin> bins = binsof(run, m);
    std::size_t years = 0;
    for (const bin &b : bins) years += b.count;
    const std::size_t tenth = std::max<std::size_t>(1, (years + 9) / 10);
    std::size_t left = tenth;
    double sum = 0;
    for (auto b = bins.rbegin(); b != bins.rend() && left > 0; ++b) {
        const std::size_t n = std::min(left, b->count);
        sum += n == b->count ? b->sum
                             : b->sum * static_cast<double>(n) / static_cast<double>(b->count);
        left -= n;
    }
    return sum / static_cast<double>(tenth);
}

std::vector<spread> spreadof(const setting &s, measure m, const columngrid &grid) {
    std::vector<std::vector<column>> cols;
    for (const logrun *run : s.runs) cols.push_back(columnsof(binsof(*run, m), grid));
    std::vector<spread> out(grid.width);
    std::vector<double> values;
    for (std::size_t c = 0; c < grid.width; c++) {
        values.clear();
        for (const std::vector<column> &run : cols)
            if (run[c].any) values.push_back(run[c].mean);
        if (values.empty()) continue;
        std::sort(values.begin(), values.end());
        out[c] = {true, quantile(values, 0.25), quantile(values, 0.5), quantile(values, 0.75)};
    }
    return out;
}

}  // namespace quib::plot
