// Round tick steps and their labels.
#include "plot/ticks.h"

#include <algorithm>

namespace quib::plot {

long long roundstep(long long span, int maxticks) {
    span = std::max(span, 1LL);
    maxticks = std::max(maxticks, 1);
    for (long long mag = 1;; mag *= 10) {
        for (long long m : {1, 2, 5}) {
            long long step = m * mag;
            if ((span + step - 1) / step <= maxticks) return step;
        }
    }
}

// Above max, so that no line runs along the frame.
axis valueaxis(long long max, int maxticks) {
    long long step = roundstep(max + 1, maxticks);
    return {0, (max / step + 1) * step, step};
}

axis yearaxis(long long first, long long last, int maxticks) {
    if (last <= first) last = first + 1;
    return {first, last, roundstep(last - first, maxticks)};
}

std::vector<long long> axis::ticks() const {
    std::vector<long long> t;
    long long v = lo / step * step;
    if (v < lo) v += step;
    for (; v <= hi; v += step) t.push_back(v);
    return t;
}

std::vector<std::string> axis::labels() const {
    long long unit = 1;
    const char *suffix = "";
    if (step % 1000000 == 0 && hi >= 10000000) {
        unit = 1000000;
        suffix = "M";
    } else if (step % 1000 == 0 && hi >= 10000) {
        unit = 1000;
        suffix = "k";
    }
    std::vector<std::string> l;
    for (long long v : ticks()) l.push_back(v == 0 ? "0" : std::to_string(v / unit) + suffix);
    return l;
}

}  // namespace quib::plot
