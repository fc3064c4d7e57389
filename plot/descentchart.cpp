// The line of descent's SVG: two panels over the same years, the line's
// scores with a strip of the years it was copied in, and the depth of the
// common ancestry.
#include "plot/descentchart.h"

#include <algorithm>
#include <string>

#include "plot/ticks.h"
#include "plot/xmltext.h"

namespace quib::plot {

namespace {

// The vertical numbers leave room for text between the blocks: the score panel ends at 84 + 170 =
// 254, its year labels sit at 269, the strip runs from 276 to 290 with its note at 302, and the
// depth panel runs from 332 to 462. Moving one block means moving those below it and height.
const double width = 960, left = 80, plotwidth = 840;
const double linetop = 84, lineheight = 170, striptop = 276, stripheight = 14;
const double depthtop = 332, depthheight = 130, height = 520;
const char *const linecolour = "#1f5fa8", *const copycolour = "#c0392b",
                  *const depthcolour = "#2a9d3a";

// One panel: its vertical extent and the two axes that turn years and values into SVG coordinates.
// The horizontal extent is shared through left and plotwidth. Both axes need hi above lo, since
// the mappings divide by their difference.
struct area {
    double top, height;
    axis x, y;
    double px(long long year) const {
        return left +
               static_cast<double>(year - x.lo) / static_cast<double>(x.hi - x.lo) * plotwidth;
    }
    // SVG's y grows downwards, so the value is taken off the bottom edge. With top 84, height 170
    // and an axis from 0 to 100, a value of 25 lands at 254 - 42.5 = 211.5.
    double py(long long v) const {
        return top + height -
               static_cast<double>(v - y.lo) / static_cast<double>(y.hi - y.lo) * height;
    }
};

// The title is written into the markup unescaped, so callers pass plain literals without markup
// characters.
void frame(std::ostream &out, const area &a, const char *title) {
    out << "<rect class=\"plotarea\" x=\"" << svgnum(left) << "\" y=\"" << svgnum(a.top)
        << "\" width=\"" << svgnum(plotwidth) << "\" height=\"" << svgnum(a.height)
        << "\" fill=\"#fbfbfb\" stroke=\"#999\"/>\n<g font-size=\"11\" fill=\"#333\">\n";
    const std::vector<long long> yt = a.y.ticks(), xt = a.x.ticks();
    // Labels are looked up by the index of their tick, so labels() must give at least as many
    // entries as ticks().
    const std::vector<std::string> yl = a.y.labels(), xl = a.x.labels();
    for (std::size_t i = 0; i < yt.size(); i++)
        out << "<text x=\"" << svgnum(left - 8) << "\" y=\"" << svgnum(a.py(yt[i]) + 4)
            << "\" text-anchor=\"end\">" << yl[i] << "</text>\n";
    for (std::size_t i = 0; i < xt.size(); i++)
        out << "<text x=\"" << svgnum(a.px(xt[i])) << "\" y=\"" << svgnum(a.top + a.height + 15)
            << "\" text-anchor=\"middle\">" << xl[i] << "</text>\n";
    const double mid = a.top + a.height / 2;
    // The text turns about its own anchor point (20, mid), so it reads upwards and stays centred
    // on the panel's height.
    out << "</g>\n<text x=\"20\" y=\"" << svgnum(mid) << "\" transform=\"rotate(-90 20 "
        << svgnum(mid) << ")\" text-anchor=\"middle\" font-size=\"12\" fill=\"#333\">" << title
        << "</text>\n";
}

// Points as one polyline, broken where y is below 0; a lone point a dot.
void series(std::ostream &out, const area &a, const std::vector<point> &pts, const char *name,
            const char *colour) {
    // Each pass handles one stretch i to j of drawable points. Values 3, 5, -1, 4 give a polyline
    // of the first two and a dot for the last. As pts[i] has already passed the test, j ends at
    // least one past i and the loop moves on.
    for (std::size_t i = 0; i < pts.size();) {
        if (pts[i].y < 0) {
            i++;
            continue;
        }
        std::size_t j = i;
        while (j < pts.size() && pts[j].y >= 0) j++;
        // A polyline with a single point would have no segment to show, hence the circle.
        if (j - i == 1) {
            out << "<circle class=\"" << name << "\" cx=\"" << svgnum(a.px(pts[i].x)) << "\" cy=\""
                << svgnum(a.py(pts[i].y)) << "\" r=\"2.5\" fill=\"" << colour << "\"/>\n";
        } else {
            out << "<polyline class=\"" << name << "\" fill=\"none\" stroke=\"" << colour
                << "\" stroke-width=\"1.4\" stroke-linejoin=\"round\" points=\"";
            for (std::size_t k = i; k < j; k++)
                out << (k > i ? " " : "") << svgnum(a.px(pts[k].x)) << ","
                    << svgnum(a.py(pts[k].y));
            out << "\"/>\n";
        }
        i = j;
    }
}

std::string years(long long first, long long last) {
    return first == last ? "year " + std::to_string(first)
                         : "years " + std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

void writedescentchart(std::ostream &out, const descentline &d, std::string_view name) {
    // Built once and given to both panels, so that a year stands at the same x in the scores, the
    // strip and the ancestry below.
    const axis x = yearaxis(d.first, d.last, 10);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << svgnum(width) << "\" height=\""
        << svgnum(height) << "\" viewBox=\"0 0 " << svgnum(width) << " " << svgnum(height)
        << "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n";
    // Raw text until it is written: it is cleaned first, then clipped for the heading, and escaped
    // last. Clipping after escaping could cut an entity such as &amp; in two.
    const std::string title = "Line of descent " + std::string(name);
    out << "<title>" << xmlescape(cleanutf8(title)) << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << svgnum(left) << "\" y=\"28\" font-size=\"18\" font-weight=\"bold\">"
        << xmlescape(clip(cleanutf8(title), 55)) << "</text>\n";
    const std::string summary = std::to_string(d.taxa) + (d.taxa == 1 ? " taxon, " : " taxa, ") +
                                years(d.first, d.last) + ", " + std::to_string(d.living) +
                                " living" + (d.whole ? "" : ", only their ancestors kept");
    out << "<text class=\"summary\" x=\"" << svgnum(left + plotwidth)
        << "\" y=\"28\" font-size=\"12\" text-anchor=\"end\" fill=\"#555\">" << summary
        << "</text>\n";

    // The line: its scores, and a mark in the strip for each year it was copied in.
    std::size_t copies = 0;
    // Starting at 0 keeps the value axis from being asked for a negative top.
    long long top = 0;
    for (const linestep &s : d.line) {
        // Counts each copied step, so the heading's number can exceed the marks in the strip,
        // where years sharing a column are merged.
        copies += s.copied;
        top = std::max(top, s.score);
    }
    out << "<g class=\"line\">\n";
    // This branch closes the group itself, and the ancestry panel is still drawn after it.
    if (d.line.empty()) {
        out << "<text x=\"" << svgnum(left) << "\" y=\"" << svgnum(linetop - 12)
            << "\" font-size=\"13\" font-weight=\"bold\">No year scored yet: no line to "
               "draw</text>\n</g>\n";
    } else {
        // The line is kept oldest first, so front is the root and back the best member it ends at.
        const linestep &end = d.line.back(), &root = d.line.front();
        out << "<text class=\"linetitle\" x=\"" << svgnum(left) << "\" y=\"" << svgnum(linetop - 12)
            << "\" font-size=\"13\" font-weight=\"bold\">"
            << "The line of descent of year " << end.year << "'s best (slot " << end.slot
            << ", score " << end.score << ") from year " << root.year << " (slot " << root.slot
            << "): bred as a copy " << copies << (copies == 1 ? " time" : " times") << "</text>\n";
        const area a{linetop, lineheight, x, valueaxis(top, 6)};
        frame(out, a, "score");
        // As many points as the plot has columns, each column's lowest and highest kept.
        thinner scores(static_cast<std::size_t>(plotwidth) / 2);
        for (const linestep &s : d.line) scores.add({s.year, s.score});
        series(out, a, scores.points(), "score", linecolour);
        out << "<rect x=\"" << svgnum(left) << "\" y=\"" << svgnum(striptop) << "\" width=\""
            << svgnum(plotwidth) << "\" height=\"" << svgnum(stripheight)
            << "\" fill=\"none\" stroke=\"#ccc\"/>\n<g class=\"copies\" stroke=\"" << copycolour
            << "\">\n";
        // One mark a pixel column.
        long long lastcolumn = -1;
        for (const linestep &s : d.line) {
            if (!s.copied) continue;
            const double px = a.px(s.year);
            const long long column = static_cast<long long>(px);
            // Comparing with the last mark alone is enough because the years ascend. Over an axis
            // of 8400 years, ten fall into one column, and the first copied one draws the mark and
            // gives its tooltip. The start value -1 matches no column, as px begins at 80.
            if (column == lastcolumn) continue;
            lastcolumn = column;
            out << "<line class=\"copy\" x1=\"" << svgnum(px) << "\" y1=\"" << svgnum(striptop)
                << "\" x2=\"" << svgnum(px) << "\" y2=\"" << svgnum(striptop + stripheight)
                << "\"><title>year " << s.year << ": slot " << s.slot << "</title></line>\n";
        }
        out << "</g>\n<text x=\"" << svgnum(left) << "\" y=\""
            << svgnum(striptop + stripheight + 12) << "\" font-size=\"11\" fill=\"#555\">"
            << "marks: the years a taxon of the line was a copy, bred into another slot than "
               "its ancestor's</text>\n</g>\n";
    }

    // Years without a common ancestor hold -1 and can't lower this. If there are no others, the
    // axis is made for 0 and the panel shows no curve.
    long long deepest = 0;
    for (const point &p : d.depth) deepest = std::max(deepest, p.y);
    const area b{depthtop, depthheight, x, valueaxis(deepest, 5)};
    out << "<g class=\"ancestry\">\n<text x=\"" << svgnum(left) << "\" y=\""
        << svgnum(depthtop - 12) << "\" font-size=\"13\" font-weight=\"bold\">"
        << "Years back to the most recent common ancestor of "
        << (d.whole ? "the pool" : "the kept lines") << "</text>\n";
    frame(out, b, "years back");
    // The depth comes already thinned from the reader and is drawn as it is; its -1 entries become
    // gaps.
    series(out, b, d.depth, "depth", depthcolour);
    out << "<text x=\"" << svgnum(left + plotwidth / 2) << "\" y=\""
        << svgnum(depthtop + depthheight + 32)
        << "\" text-anchor=\"middle\" font-size=\"12\" fill=\"#333\">year</text>\n</g>\n</svg>\n";
}

}  // namespace quib::plot
