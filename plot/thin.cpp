// The streaming thinner: buckets of neighbours that double in length, two
// at a time, whenever there would be too many of them.
#include "plot/thin.h"

#include <algorithm>
#include <limits>

namespace quib::plot {

namespace {

const std::size_t unlimited = std::numeric_limits<std::size_t>::max();

}  // namespace

thinner::thinner(std::size_t most)
    : buckets(most ? most : unlimited), single(most ? 2 * most + 2 : unlimited) {}

void thinner::merge() {
    std::size_t n = 0;
    for (std::size_t k = 0; k < kept.size(); k += 2) {
        bucket b = kept[k];
        if (k + 1 < kept.size()) {
            const bucket &r = kept[k + 1];
            if (r.lo.y < b.lo.y) {
                b.lo = r.lo;
                b.ilo = r.ilo;
            }
            if (r.hi.y > b.hi.y) {
                b.hi = r.hi;
                b.ihi = r.ihi;
            }
        }
        kept[n++] = b;
    }
    kept.resize(n);
    per *= 2;
}

void thinner::add(point p) {
    if (count == 0) first = p;
    last = p;
    const std::size_t i = count++;
    while (i / per >= (per == 1 ? single : buckets)) merge();
    if (i / per == kept.size()) {
        kept.push_back({p, p, i, i});
        return;
    }
    bucket &b = kept.back();
    if (p.y < b.lo.y) {
        b.lo = p;
        b.ilo = i;
    }
    if (p.y > b.hi.y) {
        b.hi = p;
        b.ihi = i;
    }
}

std::vector<point> thinner::points() const {
    if (count == 0) return {};
    std::vector<point> out{first};
    std::size_t at = 0;  // the place of the last point kept
    auto keep = [&](std::size_t i, point p) {
        if (i > at) {
            out.push_back(p);
            at = i;
        }
    };
    for (const bucket &b : kept) {
        keep(std::min(b.ilo, b.ihi), b.ilo < b.ihi ? b.lo : b.hi);
        keep(std::max(b.ilo, b.ihi), b.ilo < b.ihi ? b.hi : b.lo);
    }
    keep(count - 1, last);
    return out;
}

}  // namespace quib::plot
