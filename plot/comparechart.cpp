// The comparison's SVG: title, legend of settings, then the three panels,
// the two scores on one value scale so that their heights compare too and
// the percentage on its whole range; right of each, a strip of the runs'
// end values, a column of dots a setting.
#include "plot/comparechart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "plot/ticks.h"
#include "plot/xmltext.h"

namespace quib::plot {

namespace {

constexpr double width = 1040, left = 80, right = 120;
constexpr double plotwidth = width - left - right;
// The strip of end values in the right margin, and the right edge of the
// texts above the panels.
const double stripgap = 14, stripwidth = 76;
const double stripleft = left + plotwidth + stripgap, textright = stripleft + stripwidth;
const double legendtop = 84, legendrow = 18;
const double paneltitle = 22, plotheight = 190, panelgap = 64;  // gap: the year labels

const char *const palette[] = {"#1f5fa8", "#e07b00", "#2a9d3a", "#c0392b", "#7b4fa0",
                               "#8c564b", "#d6479b", "#6b6b6b", "#a8a000", "#17a2b8"};
const std::size_t palettesize = sizeof palette / sizeof palette[0];

struct measureinfo {
    measure m;
    const char *name, *title;
};
const measureinfo measures[] = {
    {measure::top, "top", "top score (best snail of the year)"},
    {measure::avg, "avg", "average score"},
    {measure::perc, "perc", "percent of the field eaten"},
};

struct plotarea {
    double top;
    axis x, y;
    double px(double year) const {
        return left +
               (year - static_cast<double>(x.lo)) / static_cast<double>(x.hi - x.lo) * plotwidth;
    }
    double py(double v) const {
        return top + plotheight -
               (v - static_cast<double>(y.lo)) / static_cast<double>(y.hi - y.lo) * plotheight;
    }
};

void axes(std::ostream &out, const plotarea &a, const char *title) {
    const double bottom = a.top + plotheight;
    out << "<rect class=\"plotarea\" x=\"" << svgnum(left) << "\" y=\"" << svgnum(a.top)
        << "\" width=\"" << svgnum(plotwidth) << "\" height=\"" << svgnum(plotheight)
        << "\" fill=\"#fbfbfb\" stroke=\"#999\"/>\n<g stroke=\"#e2e2e2\">\n";
    for (long long t : a.x.ticks())
        out << "<line x1=\"" << svgnum(a.px(static_cast<double>(t))) << "\" y1=\"" << svgnum(a.top)
            << "\" x2=\"" << svgnum(a.px(static_cast<double>(t))) << "\" y2=\"" << svgnum(bottom)
            << "\"/>\n";
    for (long long t : a.y.ticks())
        out << "<line x1=\"" << svgnum(left) << "\" y1=\"" << svgnum(a.py(static_cast<double>(t)))
            << "\" x2=\"" << svgnum(left + plotwidth) << "\" y2=\""
            << svgnum(a.py(static_cast<double>(t))) << "\"/>\n";
    out << "</g>\n<g font-size=\"11\" fill=\"#333\" text-anchor=\"end\">\n";
    std::vector<long long> ticks = a.y.ticks();
    std::vector<std::string> labels = a.y.labels();
    for (std::size_t i = 0; i < ticks.size(); i++)
        out << "<text x=\"" << svgnum(left - 8) << "\" y=\""
            << svgnum(a.py(static_cast<double>(ticks[i])) + 4) << "\">" << labels[i] << "</text>\n";
    out << "</g>\n<g font-size=\"11\" fill=\"#333\" text-anchor=\"middle\">\n";
    ticks = a.x.ticks();
    labels = a.x.labels();
    for (std::size_t i = 0; i < ticks.size(); i++)
        out << "<text x=\"" << svgnum(a.px(static_cast<double>(ticks[i]))) << "\" y=\""
            << svgnum(bottom + 17) << "\">" << labels[i] << "</text>\n";
    out << "</g>\n<text x=\"" << svgnum(left + plotwidth / 2) << "\" y=\"" << svgnum(bottom + 34)
        << "\" text-anchor=\"middle\" font-size=\"12\" fill=\"#333\">year</text>\n";
    out << "<text class=\"measuretitle\" x=\"" << svgnum(left) << "\" y=\"" << svgnum(a.top - 7)
        << "\" font-size=\"13\" font-weight=\"bold\">" << title << "</text>\n";
}

// The strip beside the plot area, on its value scale.
void endstrip(std::ostream &out, const plotarea &a) {
    const double bottom = a.top + plotheight;
    out << "<rect class=\"endstrip\" x=\"" << svgnum(stripleft) << "\" y=\"" << svgnum(a.top)
        << "\" width=\"" << svgnum(stripwidth) << "\" height=\"" << svgnum(plotheight)
        << "\" fill=\"#fbfbfb\" stroke=\"#999\"/>\n<g stroke=\"#e2e2e2\">\n";
    for (long long t : a.y.ticks())
        out << "<line x1=\"" << svgnum(stripleft) << "\" y1=\""
            << svgnum(a.py(static_cast<double>(t))) << "\" x2=\"" << svgnum(textright) << "\" y2=\""
            << svgnum(a.py(static_cast<double>(t))) << "\"/>\n";
    out << "</g>\n<text x=\"" << svgnum(stripleft + stripwidth / 2) << "\" y=\""
        << svgnum(bottom + 17) << "\" text-anchor=\"middle\" font-size=\"11\" fill=\"#333\">"
        << "last tenth</text>\n";
}

// The band and the median of one setting in one panel, and its runs' end
// values in its column of the strip.
void settingseries(std::ostream &out, const plotarea &a, const std::vector<spread> &sp,
                   const columngrid &grid, const setting &s, std::size_t k, std::size_t settings,
                   const std::vector<double> &ends) {
    auto x = [&](std::size_t c) {
        if (c == 0) return a.px(static_cast<double>(grid.x0));
        if (c + 1 == sp.size()) return a.px(static_cast<double>(grid.x1));
        return a.px(grid.middle(c));
    };
    const char *colour = settingcolour(k);
    out << "<g class=\"setting\"><title>" << svgtext(s.label, 200) << "</title>\n";
    const double column =
        stripleft + stripwidth * (static_cast<double>(k) + 0.5) / static_cast<double>(settings);
    for (double v : ends)
        out << "<circle class=\"end\" cx=\"" << svgnum(column) << "\" cy=\"" << svgnum(a.py(v))
            << "\" r=\"2.5\" fill=\"" << colour << "\" fill-opacity=\"0.7\"/>\n";
    std::size_t n = 0, only = 0;
    for (std::size_t c = 0; c < sp.size(); c++)
        if (sp[c].any) {
            n++;
            only = c;
        }
    if (n == 1) {
        out << "<line class=\"quartiles\" x1=\"" << svgnum(x(only)) << "\" y1=\""
            << svgnum(a.py(sp[only].low)) << "\" x2=\"" << svgnum(x(only)) << "\" y2=\""
            << svgnum(a.py(sp[only].high)) << "\" stroke=\"" << colour
            << "\" stroke-width=\"6\" stroke-opacity=\"0.3\"/>\n<circle class=\"median\" cx=\""
            << svgnum(x(only)) << "\" cy=\"" << svgnum(a.py(sp[only].median))
            << "\" r=\"3\" fill=\"" << colour << "\"/>\n</g>\n";
        return;
    }
    out << "<polygon class=\"quartiles\" fill=\"" << colour
        << "\" fill-opacity=\"0.18\" stroke=\"none\" points=\"";
    bool first = true;
    for (std::size_t c = 0; c < sp.size(); c++)
        if (sp[c].any) {
            out << (first ? "" : " ") << svgnum(x(c)) << "," << svgnum(a.py(sp[c].high));
            first = false;
        }
    for (std::size_t c = sp.size(); c-- > 0;)
        if (sp[c].any) out << " " << svgnum(x(c)) << "," << svgnum(a.py(sp[c].low));
    out << "\"/>\n<polyline class=\"median\" fill=\"none\" stroke=\"" << colour
        << "\" stroke-width=\"2\" stroke-linejoin=\"round\"" << dashes(k) << " points=\"";
    first = true;
    for (std::size_t c = 0; c < sp.size(); c++)
        if (sp[c].any) {
            out << (first ? "" : " ") << svgnum(x(c)) << "," << svgnum(a.py(sp[c].median));
            first = false;
        }
    out << "\"/>\n</g>\n";
}

}  // namespace

const char *settingcolour(std::size_t k) { return palette[k % palettesize]; }

const char *dashes(std::size_t k) {
    switch (k / palettesize % 3) {
        case 1:
            return " stroke-dasharray=\"7 4\"";
        case 2:
            return " stroke-dasharray=\"2 3\"";
    }
    return "";
}

void writecomparechart(std::ostream &out, const comparison &c, std::string_view name) {
    const columngrid grid(c.firstyear, c.lastyear, static_cast<std::size_t>(plotwidth));
    // Every spread and end value first: the score panels share the scale
    // of the highest of either; the percentage is on 0-100, unless a log
    // written by hand holds more.
    std::vector<std::vector<std::vector<spread>>> spreads;
    std::vector<std::vector<std::vector<double>>> ends;
    double highest = 0, highestperc = 100;
    for (const measureinfo &mi : measures) {
        double &high = mi.m == measure::perc ? highestperc : highest;
        spreads.emplace_back();
        ends.emplace_back();
        for (const setting &s : c.settings) {
            spreads.back().push_back(spreadof(s, mi.m, grid));
            for (const spread &v : spreads.back().back())
                if (v.any) high = std::max(high, v.high);
            ends.back().emplace_back();
            for (const logrun *run : s.runs) {
                ends.back().back().push_back(endvalue(*run, mi.m));
                high = std::max(high, ends.back().back().back());
            }
        }
    }
    const axis scores = valueaxis(static_cast<long long>(std::ceil(highest)), 6);
    const axis percent = highestperc > 100
                             ? valueaxis(static_cast<long long>(std::ceil(highestperc)), 6)
                             : axis{0, 100, 20};
    const axis x = yearaxis(c.firstyear, c.lastyear, 10);

    const double legendheight = legendrow * static_cast<double>(c.settings.size() + 1);
    const double panelstop = legendtop + legendheight + 4;
    const double panelheight = paneltitle + plotheight + panelgap;
    const double height = panelstop + 3 * panelheight;

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << svgnum(width) << "\" height=\""
        << svgnum(height) << "\" viewBox=\"0 0 " << svgnum(width) << " " << svgnum(height)
        << "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n";
    const std::string title = "Comparison of " + std::string(name);
    out << "<title>" << xmlescape(cleanutf8(title)) << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << svgnum(left) << "\" y=\"28\" font-size=\"18\" font-weight=\"bold\">"
        << svgtext(title, 60) << "</text>\n";
    const std::size_t n = c.settings.size();
    const std::string summary = std::to_string(n) + (n == 1 ? " setting, " : " settings, ") +
                                std::to_string(c.runs) + (c.runs == 1 ? " run" : " runs");
    out << "<text x=\"" << svgnum(textright) << "\" y=\"28\" font-size=\"12\" "
        << "text-anchor=\"end\" fill=\"#555\">" << summary << "</text>\n";
    if (!c.common.empty())
        out << "<text class=\"common\" x=\"" << svgnum(left) << "\" y=\"50\" font-size=\"12\" "
            << "fill=\"#555\">" << svgtext("every run: " + c.common, 130) << "</text>\n";

    out << "<g class=\"legend\" font-size=\"12\" fill=\"#333\">\n"
        << "<text x=\"" << svgnum(left) << "\" y=\"" << svgnum(legendtop - 12)
        << "\">each setting: the median over its runs (line), lower to upper quartile (band); "
           "beside it, each run's mean over its last tenth of years (dots)</text>\n";
    for (std::size_t k = 0; k < n; k++) {
        const setting &s = c.settings[k];
        const double ly = legendtop + legendrow * static_cast<double>(k) + 4;
        const std::size_t runs = s.runs.size();
        out << "<g class=\"legendentry\"><rect x=\"" << svgnum(left) << "\" y=\"" << svgnum(ly - 10)
            << "\" width=\"28\" height=\"12\" fill=\"" << settingcolour(k)
            << "\" fill-opacity=\"0.18\"/><line x1=\"" << svgnum(left) << "\" y1=\""
            << svgnum(ly - 4) << "\" x2=\"" << svgnum(left + 28) << "\" y2=\"" << svgnum(ly - 4)
            << "\" stroke=\"" << settingcolour(k) << "\" stroke-width=\"2\"" << dashes(k)
            << "/><text class=\"settinglabel\" x=\"" << svgnum(left + 36) << "\" y=\"" << svgnum(ly)
            << "\">" << svgtext(s.label, 100) << "</text><text x=\"" << svgnum(textright)
            << "\" y=\"" << svgnum(ly) << "\" text-anchor=\"end\" fill=\"#555\">" << runs
            << (runs == 1 ? " run" : " runs") << "</text></g>\n";
    }
    out << "</g>\n";

    for (std::size_t i = 0; i < 3; i++) {
        const measureinfo &mi = measures[i];
        const plotarea a{panelstop + static_cast<double>(i) * panelheight + paneltitle, x,
                         mi.m == measure::perc ? percent : scores};
        out << "<g class=\"measure\" id=\"" << mi.name << "\">\n<title>" << mi.title
            << "</title>\n";
        axes(out, a, mi.title);
        endstrip(out, a);
        for (std::size_t k = 0; k < n; k++)
            settingseries(out, a, spreads[i][k], grid, c.settings[k], k, n, ends[i][k]);
        out << "</g>\n";
    }
    out << "</svg>\n";
}

}  // namespace quib::plot
