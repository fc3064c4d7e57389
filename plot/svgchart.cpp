// The SVG writer: layout, axes, grid and one polyline per series; a run of
// more years than pixel columns also gets each column's band and a running
// median over it, which show what the thinned zigzag hides. Where a resumed
// run joined, a thin dashed line crosses the panel.
#include "plot/svgchart.h"

#include <cstdio>
#include <string>

#include "plot/ticks.h"
#include "plot/xmltext.h"

namespace quib::plot {

namespace {

// Layout in pixels. The reader thins each series to the plot's columns.
constexpr double width = 960, left = 80, right = 40;
constexpr double plotwidth = width - left - right;
static_assert(plotwidth == loglimits{}.columns);
const double headheight = 76;                      // title and legend
const double bandlegend = 20;                      // the legend's row on long runs
const double scoretop = 28, scoreheight = 180;     // below the run's title
const double perctop = 230, percheight = 80;       // apart enough for the tick labels
const double panelheight = 358, emptyheight = 30;  // a run with and without years
const double boldwidth = 7.8, smallwidth = 6.8;    // a character, about, at 13px bold, 12px

const char *const topcolour = "#1f5fa8", *const avgcolour = "#e07b00",
                  *const perccolour = "#2a9d3a";

// The running median takes this many columns on either side.
const std::size_t medianhalf = 7;

struct area {
    double top, height;
    axis x, y;
    double px(long long year) const {
        return left +
               static_cast<double>(year - x.lo) / static_cast<double>(x.hi - x.lo) * plotwidth;
    }
    double py(long long v) const {
        return top + height -
               static_cast<double>(v - y.lo) / static_cast<double>(y.hi - y.lo) * height;
    }
    double pxat(double year) const {
        return left +
               (year - static_cast<double>(x.lo)) / static_cast<double>(x.hi - x.lo) * plotwidth;
    }
    double pyat(double v) const {
        return top + height -
               (v - static_cast<double>(y.lo)) / static_cast<double>(y.hi - y.lo) * height;
    }
};

// Whether a run is drawn as bands: more years than the plot has columns.
bool banded(const logrun &run) {
    return run.years > static_cast<std::size_t>(plotwidth) && !run.topbins.bins().empty();
}

void gridandaxes(std::ostream &out, const area &a, const char *title, bool yearlabels) {
    out << "<rect class=\"plotarea\" x=\"" << svgnum(left) << "\" y=\"" << svgnum(a.top)
        << "\" width=\"" << svgnum(plotwidth) << "\" height=\"" << svgnum(a.height)
        << "\" fill=\"#fbfbfb\" stroke=\"#999\"/>\n";
    out << "<g stroke=\"#e2e2e2\">\n";
    for (long long t : a.x.ticks()) {
        std::string x = svgnum(a.px(t));
        out << "<line x1=\"" << x << "\" y1=\"" << svgnum(a.top) << "\" x2=\"" << x << "\" y2=\""
            << svgnum(a.top + a.height) << "\"/>\n";
    }
    for (long long t : a.y.ticks()) {
        std::string y = svgnum(a.py(t));
        out << "<line x1=\"" << svgnum(left) << "\" y1=\"" << y << "\" x2=\""
            << svgnum(left + plotwidth) << "\" y2=\"" << y << "\"/>\n";
    }
    out << "</g>\n";

    std::vector<long long> ticks = a.y.ticks();
    std::vector<std::string> labels = a.y.labels();
    out << "<g font-size=\"11\" text-anchor=\"end\" fill=\"#333\">\n";
    for (std::size_t i = 0; i < ticks.size(); i++) {
        double y = a.py(ticks[i]);
        out << "<line x1=\"" << svgnum(left - 5) << "\" y1=\"" << svgnum(y) << "\" x2=\""
            << svgnum(left) << "\" y2=\"" << svgnum(y) << "\" stroke=\"#666\"/>";
        out << "<text x=\"" << svgnum(left - 8) << "\" y=\"" << svgnum(y + 4) << "\">" << labels[i]
            << "</text>\n";
    }
    out << "</g>\n";
    double mid = a.top + a.height / 2;
    out << "<text x=\"20\" y=\"" << svgnum(mid) << "\" transform=\"rotate(-90 20 " << svgnum(mid)
        << ")\" text-anchor=\"middle\" font-size=\"12\" fill=\"#333\">" << title << "</text>\n";

    double bottom = a.top + a.height;
    ticks = a.x.ticks();
    labels = a.x.labels();
    out << "<g font-size=\"11\" text-anchor=\"middle\" fill=\"#333\">\n";
    for (std::size_t i = 0; i < ticks.size(); i++) {
        double x = a.px(ticks[i]);
        out << "<line x1=\"" << svgnum(x) << "\" y1=\"" << svgnum(bottom) << "\" x2=\"" << svgnum(x)
            << "\" y2=\"" << svgnum(bottom + 5) << "\" stroke=\"#666\"/>";
        if (yearlabels)
            out << "<text x=\"" << svgnum(x) << "\" y=\"" << svgnum(bottom + 17) << "\">"
                << labels[i] << "</text>";
        out << "\n";
    }
    out << "</g>\n";
    if (yearlabels)
        out << "<text x=\"" << svgnum(left + plotwidth / 2) << "\" y=\"" << svgnum(bottom + 34)
            << "\" text-anchor=\"middle\" font-size=\"12\" fill=\"#333\">year</text>\n";
}

void series(std::ostream &out, const area &a, const thinner &all, const char *name,
            const char *colour) {
    std::vector<point> pts = all.points();
    if (pts.size() == 1) {
        out << "<circle class=\"" << name << "\" cx=\"" << svgnum(a.px(pts[0].x)) << "\" cy=\""
            << svgnum(a.py(pts[0].y)) << "\" r=\"3\" fill=\"" << colour << "\"/>\n";
        return;
    }
    out << "<polyline class=\"" << name << "\" fill=\"none\" stroke=\"" << colour
        << "\" stroke-width=\"1.3\" stroke-linejoin=\"round\" points=\"";
    for (std::size_t i = 0; i < pts.size(); i++)
        out << (i ? " " : "") << svgnum(a.px(pts[i].x)) << "," << svgnum(a.py(pts[i].y));
    out << "\"/>\n";
}

// The light band from each column's lowest to highest value and the bold
// running median of the column averages over it; the thinned series stays,
// faint, as the band's texture and so that no single year's peak is lost.
void bandseries(std::ostream &out, const area &a, const logrun &run, const thinner &all,
                const binner &bins, const std::string &name, const char *colour) {
    const columngrid grid(run.firstyear, run.lastyear, static_cast<std::size_t>(plotwidth));
    const std::vector<column> cols = columnsof(bins.bins(), grid);
    // The first and last column reach the plot's edges.
    auto x = [&](std::size_t c) {
        if (c == 0) return a.pxat(static_cast<double>(grid.x0));
        if (c + 1 == cols.size()) return a.pxat(static_cast<double>(grid.x1));
        return a.pxat(grid.middle(c));
    };
    out << "<polygon class=\"" << name << "band\" fill=\"" << colour
        << "\" fill-opacity=\"0.22\" stroke=\"none\" points=\"";
    bool first = true;
    for (std::size_t c = 0; c < cols.size(); c++)
        if (cols[c].any) {
            out << (first ? "" : " ") << svgnum(x(c)) << "," << svgnum(a.py(cols[c].hi));
            first = false;
        }
    for (std::size_t c = cols.size(); c-- > 0;)
        if (cols[c].any) out << " " << svgnum(x(c)) << "," << svgnum(a.py(cols[c].lo));
    out << "\"/>\n";

    std::vector<point> pts = all.points();
    out << "<polyline class=\"" << name << "\" fill=\"none\" stroke=\"" << colour
        << "\" stroke-width=\"0.6\" stroke-opacity=\"0.35\" points=\"";
    for (std::size_t i = 0; i < pts.size(); i++)
        out << (i ? " " : "") << svgnum(a.px(pts[i].x)) << "," << svgnum(a.py(pts[i].y));
    out << "\"/>\n";

    const std::vector<column> median = runningmedian(cols, medianhalf);
    out << "<polyline class=\"" << name << "median\" fill=\"none\" stroke=\"" << colour
        << "\" stroke-width=\"2.4\" stroke-linejoin=\"round\" points=\"";
    first = true;
    for (std::size_t c = 0; c < median.size(); c++)
        if (median[c].any) {
            out << (first ? "" : " ") << svgnum(x(c)) << "," << svgnum(a.pyat(median[c].mean));
            first = false;
        }
    out << "\"/>\n";
}

// The years of the run's joins that fall on its axis, each a dashed line
// across both areas with the year in its title.
void joinmarks(std::ostream &out, const logrun &run, const area &scores, const area &percent) {
    for (long long year : run.joins) {
        if (year < run.firstyear || year > run.lastyear) continue;
        const std::string x = svgnum(scores.px(year));
        out << "<g class=\"join\" stroke=\"#777\" stroke-width=\"1\" stroke-dasharray=\"3 3\">"
            << "<title>resumed at year " << year << "</title>";
        for (const area *a : {&scores, &percent})
            out << "<line x1=\"" << x << "\" y1=\"" << svgnum(a->top) << "\" x2=\"" << x
                << "\" y2=\"" << svgnum(a->top + a->height) << "\"/>";
        out << "</g>\n";
    }
}

std::string runtitle(const logrun &run, std::size_t number) {
    std::string t =
        "Run " + std::to_string(number) + " (log line " + std::to_string(run.firstline) + "): ";
    if (!run.hasheader) return t + "options unknown, no header line";
    if (run.resumedat >= 0) t += "resumed at year " + std::to_string(run.resumedat) + ", ";
    return t + (run.options.empty() ? "no options" : "options " + run.options);
}

void panel(std::ostream &out, const logrun &run, std::size_t number, double y0) {
    std::string title = runtitle(run, number);
    out << "<g class=\"run\" transform=\"translate(0 " << svgnum(y0) << ")\">\n";
    out << "<title>" << svgtext(title) << "</title>\n";
    std::string years = "no year lines";
    if (run.years) {
        std::size_t n = run.years;
        years = std::to_string(n) + (n == 1 ? " year" : " years") + ", " +
                std::to_string(run.firstyear) + (n == 1 ? "" : "-" + std::to_string(run.lastyear));
    }
    if (run.joincount == 1 && !run.joins.empty())
        years += ", resumed at " + std::to_string(run.joins[0]);
    if (run.joincount > 1) years += ", resumed " + std::to_string(run.joincount) + " times";
    std::size_t room = static_cast<std::size_t>(
        (plotwidth - 20 - smallwidth * static_cast<double>(years.size())) / boldwidth);
    out << "<text class=\"runtitle\" x=\"" << svgnum(left) << "\" y=\"16\" font-size=\"13\" "
        << "font-weight=\"bold\">" << svgtext(title, room) << "</text>\n";
    out << "<text x=\"" << svgnum(left + plotwidth) << "\" y=\"16\" font-size=\"12\" "
        << "text-anchor=\"end\" fill=\"#555\">" << years << "</text>\n";
    if (!run.years) {
        out << "</g>\n";
        return;
    }

    axis x = yearaxis(run.firstyear, run.lastyear, 10);
    area scores{scoretop, scoreheight, x, valueaxis(run.maxscore, 6)};
    area percent{perctop, percheight, x, valueaxis(run.maxperc, 3)};
    gridandaxes(out, scores, "score", false);
    gridandaxes(out, percent, "% eaten", true);
    if (banded(run)) {
        bandseries(out, scores, run, run.avg, run.avgbins, "avg", avgcolour);
        bandseries(out, scores, run, run.top, run.topbins, "top", topcolour);
        bandseries(out, percent, run, run.perc, run.percbins, "perc", perccolour);
    } else {
        series(out, scores, run.avg, "avg", avgcolour);
        series(out, scores, run.top, "top", topcolour);
        series(out, percent, run.perc, "perc", perccolour);
    }
    joinmarks(out, run, scores, percent);
    out << "</g>\n";
}

void legend(std::ostream &out, double x, double y, const char *colour, const char *label) {
    out << "<line x1=\"" << svgnum(x) << "\" y1=\"" << svgnum(y - 4) << "\" x2=\"" << svgnum(x + 24)
        << "\" y2=\"" << svgnum(y - 4) << "\" stroke=\"" << colour << "\" stroke-width=\"2.5\"/>"
        << "<text x=\"" << svgnum(x + 30) << "\" y=\"" << svgnum(y) << "\">" << label
        << "</text>\n";
}

}  // namespace

void writechart(std::ostream &out, const runlog &log, std::string_view name) {
    std::size_t withyears = 0, keptyears = 0;
    bool anyband = false;
    for (const logrun &r : log.runs) {
        withyears += r.years > 0;
        keptyears += r.years;
        anyband |= banded(r);
    }
    const std::size_t kept = log.runs.size(), runs = log.runcount, years = log.years;
    const double head = headheight + (anyband ? bandlegend : 0);
    const double height = head + panelheight * static_cast<double>(withyears) +
                          emptyheight * static_cast<double>(kept - withyears + (runs > kept)) + 10;

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << svgnum(width) << "\" height=\""
        << svgnum(height) << "\" viewBox=\"0 0 " << svgnum(width) << " " << svgnum(height)
        << "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n";
    std::string title = "Run log " + std::string(name);
    out << "<title>" << svgtext(title) << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    std::string summary = std::to_string(runs) + (runs == 1 ? " run, " : " runs, ") +
                          std::to_string(years) + (years == 1 ? " year" : " years");
    out << "<text x=\"" << svgnum(left) << "\" y=\"28\" font-size=\"18\" font-weight=\"bold\">"
        << svgtext(title, 60) << "</text>\n"
        << "<text x=\"" << svgnum(left + plotwidth) << "\" y=\"28\" font-size=\"12\" "
        << "text-anchor=\"end\" fill=\"#555\">" << summary << "</text>\n";
    out << "<g font-size=\"12\" fill=\"#333\">\n";
    legend(out, left, 54, topcolour, "top score (best snail of the year)");
    legend(out, left + 270, 54, avgcolour, "average score");
    legend(out, left + 420, 54, perccolour, "percent of the field eaten");
    if (anyband) {
        const double y = 54 + bandlegend;
        out << "<g class=\"bandlegend\"><rect x=\"" << svgnum(left) << "\" y=\"" << svgnum(y - 10)
            << "\" width=\"24\" height=\"10\" fill=\"#777\" fill-opacity=\"0.25\"/>"
            << "<line x1=\"" << svgnum(left) << "\" y1=\"" << svgnum(y - 5) << "\" x2=\""
            << svgnum(left + 24) << "\" y2=\"" << svgnum(y - 5)
            << "\" stroke=\"#555\" stroke-width=\"2.4\"/><text x=\"" << svgnum(left + 30)
            << "\" y=\"" << svgnum(y) << "\">more years than pixels: light, each pixel column's "
            << "lowest to highest; bold, a running median of the column averages ("
            << 2 * medianhalf + 1 << " columns)</text></g>\n";
    }
    out << "</g>\n";

    double y = head;
    for (std::size_t i = 0; i < kept; i++) {
        panel(out, log.runs[i], i + 1, y);
        y += log.runs[i].years ? panelheight : emptyheight;
    }
    if (runs > kept) {
        const std::size_t n = runs - kept, k = years - keptyears;
        out << "<text class=\"leftout\" x=\"" << svgnum(left) << "\" y=\"" << svgnum(y + 16)
            << "\" font-size=\"12\" fill=\"#555\">" << n << (n == 1 ? " more run" : " more runs")
            << " from log line " << log.leftoutline << " on, " << k << (k == 1 ? " year" : " years")
            << ", " << (n == 1 ? "is" : "are") << " not drawn</text>\n";
    }
    out << "</svg>\n";
}

}  // namespace quib::plot
