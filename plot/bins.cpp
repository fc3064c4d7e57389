// Bins of neighbours that double in length, their pixel columns, and the
// running median over the columns.
#include "plot/bins.h"

#include <algorithm>
#include <cmath>

namespace quib::plot {

binner::binner(std::size_t mostbins) : most(std::max<std::size_t>(mostbins, 2)) {}

void binner::merge() {
    std::size_t n = 0;
    for (std::size_t k = 0; k < kept.size(); k += 2) {
        bin b = kept[k];
        if (k + 1 < kept.size()) {
            const bin &r = kept[k + 1];
            b.x1 = r.x1;
            b.lo = std::min(b.lo, r.lo);
            b.hi = std::max(b.hi, r.hi);
            b.sum += r.sum;
            b.count += r.count;
        }
        kept[n++] = b;
    }
    kept.resize(n);
    per *= 2;
}

void binner::add(point p) {
    const std::size_t i = count++;
    while (i / per >= most) merge();
    if (i / per == kept.size()) {
        kept.push_back({p.x, p.x, p.y, p.y, static_cast<double>(p.y), 1});
        return;
    }
    bin &b = kept.back();
    b.x1 = p.x;
    b.lo = std::min(b.lo, p.y);
    b.hi = std::max(b.hi, p.y);
    b.sum += static_cast<double>(p.y);
    b.count++;
}

columngrid::columngrid(long long first, long long last, std::size_t most)
    : x0(first), x1(std::max(last, first)) {
    const auto years = static_cast<unsigned long long>(x1 - x0) + 1;
    width = static_cast<std::size_t>(
        std::min<unsigned long long>(years, std::max<std::size_t>(most, 1)));
}

// Rounded up, so that the first year of column c is the first x that of()
// puts there. The reader's numbers keep span * c far from overflow.
long long columngrid::start(std::size_t c) const {
    const auto span = static_cast<unsigned long long>(x1 - x0) + 1;
    return x0 + static_cast<long long>((span * c + width - 1) / width);
}

std::size_t columngrid::of(double x) const {
    const double span = static_cast<double>(x1 - x0) + 1;
    const double c = std::floor((x - static_cast<double>(x0)) * static_cast<double>(width) / span);
    if (c <= 0) return 0;
    return std::min(static_cast<std::size_t>(c), width - 1);
}

double columngrid::middle(std::size_t c) const {
    return (static_cast<double>(start(c)) + static_cast<double>(start(c + 1) - 1)) / 2;
}

std::vector<column> columnsof(const std::vector<bin> &bins, const columngrid &grid) {
    std::vector<column> cols(grid.width);
    std::vector<double> sums(grid.width, 0), counts(grid.width, 0);
    for (const bin &b : bins) {
        std::size_t c = grid.of((static_cast<double>(b.x0) + static_cast<double>(b.x1)) / 2);
        column &col = cols[c];
        if (!col.any) {
            col.any = true;
            col.lo = b.lo;
            col.hi = b.hi;
        }
        col.lo = std::min(col.lo, b.lo);
        col.hi = std::max(col.hi, b.hi);
        sums[c] += b.sum;
        counts[c] += static_cast<double>(b.count);
    }
    for (std::size_t c = 0; c < cols.size(); c++)
        if (cols[c].any) cols[c].mean = sums[c] / counts[c];
    return cols;
}

std::vector<bin> pointbins(const std::vector<point> &points) {
    std::vector<bin> bins;
    for (point p : points) bins.push_back({p.x, p.x, p.y, p.y, static_cast<double>(p.y), 1});
    return bins;
}

std::vector<column> runningmedian(const std::vector<column> &cols, std::size_t half) {
    std::vector<column> out = cols;
    std::vector<double> window;
    for (std::size_t c = 0; c < cols.size(); c++) {
        if (!cols[c].any) continue;
        window.clear();
        const std::size_t from = c > half ? c - half : 0, to = std::min(cols.size(), c + half + 1);
        for (std::size_t k = from; k < to; k++)
            if (cols[k].any) window.push_back(cols[k].mean);
        std::sort(window.begin(), window.end());
        out[c].mean = quantile(window, 0.5);
    }
    return out;
}

double quantile(const std::vector<double> &sorted, double q) {
    if (sorted.empty()) return 0;
    const double at = q * static_cast<double>(sorted.size() - 1);
    const auto i = static_cast<std::size_t>(std::floor(at));
    if (i + 1 >= sorted.size()) return sorted.back();
    return sorted[i] + (sorted[i + 1] - sorted[i]) * (at - static_cast<double>(i));
}

}  // namespace quib::plot
