// The gene trends' SVG: three layers of three neurons, each neuron a row
// of five small panels (four weights and the threshold), all on the gene
// scale 0..99 with the neutral 50 marked.
#include "plot/trendchart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "plot/poolchart.h"
#include "plot/ticks.h"
#include "plot/xmltext.h"

namespace quib::plot {

namespace {

const double width = 960, rowlabel = 90, panelwidth = 150, panelgap = 22;
const double headheight = 92, layerhead = 24, layerend = 14;
const double paneltitle = 16, plotheight = 60, yearlabels = 22;
const double rowheight = paneltitle + plotheight + yearlabels;
const char *const meancolour = "#1f5fa8";

struct smallplot {
    double x0, top;
    axis years;
    double px(long long year) const {
        return x0 + static_cast<double>(year - years.lo) /
                        static_cast<double>(years.hi - years.lo) * panelwidth;
    }
    double py(double v) const {
        return top + plotheight - std::clamp(v, 0.0, 99.0) / 99 * plotheight;
    }
};

void genepanel(std::ostream &out, const smallplot &p, const std::vector<poolmoments> &snaps,
               std::size_t j, bool valuelabels) {
    const std::string label = genelabel(j);
    const double bottom = p.top + plotheight;
    out << "<g class=\"gene\" id=\"gene" << j << "\"><title>gene " << j << " (" << neuronname(j / 5)
        << ", " << label << ")</title>\n"
        << "<text x=\"" << svgnum(p.x0) << "\" y=\"" << svgnum(p.top - 4) << "\" font-size=\"10\""
        << (j % 5 == 4 ? " font-style=\"italic\"" : "") << " fill=\"#333\">" << j << " " << label
        << "</text>\n"
        << "<rect class=\"plotarea\" x=\"" << svgnum(p.x0) << "\" y=\"" << svgnum(p.top)
        << "\" width=\"" << svgnum(panelwidth) << "\" height=\"" << svgnum(plotheight)
        << "\" fill=\"#fbfbfb\" stroke=\"#999\"/>\n"
        << "<line x1=\"" << svgnum(p.x0) << "\" y1=\"" << svgnum(p.py(50)) << "\" x2=\""
        << svgnum(p.x0 + panelwidth) << "\" y2=\"" << svgnum(p.py(50))
        << "\" stroke=\"#aaa\" stroke-dasharray=\"3 3\"/>\n";
    if (valuelabels)
        for (int v : {0, 50, 99})
            out << "<text x=\"" << svgnum(p.x0 - 4) << "\" y=\"" << svgnum(p.py(v) + 3)
                << "\" font-size=\"9\" text-anchor=\"end\" fill=\"#555\">" << v << "</text>\n";
    std::vector<long long> ticks = p.years.ticks();
    std::vector<std::string> labels = p.years.labels();
    for (std::size_t i = 0; i < ticks.size(); i++)
        out << "<text x=\"" << svgnum(p.px(ticks[i])) << "\" y=\"" << svgnum(bottom + 11)
            << "\" font-size=\"9\" text-anchor=\"middle\" fill=\"#555\">" << labels[i]
            << "</text>\n";

    if (snaps.size() == 1) {
        const poolmoments &s = snaps[0];
        const double x = p.px(s.year);
        out << "<line class=\"spread\" x1=\"" << svgnum(x) << "\" y1=\""
            << svgnum(p.py(s.mean[j] + s.deviation[j])) << "\" x2=\"" << svgnum(x) << "\" y2=\""
            << svgnum(p.py(s.mean[j] - s.deviation[j])) << "\" stroke=\"" << meancolour
            << "\" stroke-width=\"6\" stroke-opacity=\"0.25\"/><circle class=\"mean\" cx=\""
            << svgnum(x) << "\" cy=\"" << svgnum(p.py(s.mean[j])) << "\" r=\"2.5\" fill=\""
            << meancolour << "\"/>\n</g>\n";
        return;
    }
    out << "<polygon class=\"spread\" fill=\"" << meancolour
        << "\" fill-opacity=\"0.2\" stroke=\"none\" points=\"";
    for (std::size_t i = 0; i < snaps.size(); i++)
        out << (i ? " " : "") << svgnum(p.px(snaps[i].year)) << ","
            << svgnum(p.py(snaps[i].mean[j] + snaps[i].deviation[j]));
    for (std::size_t i = snaps.size(); i-- > 0;)
        out << " " << svgnum(p.px(snaps[i].year)) << ","
            << svgnum(p.py(snaps[i].mean[j] - snaps[i].deviation[j]));
    out << "\"/>\n<polyline class=\"mean\" fill=\"none\" stroke=\"" << meancolour
        << "\" stroke-width=\"1.6\" stroke-linejoin=\"round\" points=\"";
    for (std::size_t i = 0; i < snaps.size(); i++)
        out << (i ? " " : "") << svgnum(p.px(snaps[i].year)) << ","
            << svgnum(p.py(snaps[i].mean[j]));
    out << "\"/>\n</g>\n";
}

}  // namespace

poolmoments momentsof(long long year, const genepool &pool) {
    poolmoments m;
    m.year = year;
    m.members = pool.count;
    const double n = static_cast<double>(pool.count);
    for (std::size_t j = 0; j < genecount; j++) {
        m.mean[j] = pool.sum[j] / n;
        m.deviation[j] = std::sqrt(std::max(0.0, pool.squares[j] / n - m.mean[j] * m.mean[j]));
    }
    return m;
}

void writetrendchart(std::ostream &out, const std::vector<poolmoments> &snaps,
                     std::string_view name, std::size_t total) {
    const double layerheight = layerhead + 3 * rowheight + layerend;
    const double height = headheight + 3 * layerheight;
    const long long first = snaps.front().year, last = snaps.back().year;
    const axis years = yearaxis(first, last, 3);

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << svgnum(width) << "\" height=\""
        << svgnum(height) << "\" viewBox=\"0 0 " << svgnum(width) << " " << svgnum(height)
        << "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n";
    const std::string title = "Gene pool snapshots " + std::string(name);
    out << "<title>" << xmlescape(cleanutf8(title)) << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << svgnum(rowlabel) << "\" y=\"28\" font-size=\"18\" font-weight=\"bold\">"
        << xmlescape(clip(cleanutf8(title), 55)) << "</text>\n";
    const std::size_t n = snaps.size();
    std::string summary = std::to_string(total) + (total == 1 ? " snapshot" : " snapshots");
    if (n < total) summary = std::to_string(n) + " of " + summary + " drawn";
    summary += first == last ? ", year " + std::to_string(first)
                             : ", years " + std::to_string(first) + "-" + std::to_string(last);
    const double right = rowlabel + 5 * panelwidth + 4 * panelgap;
    out << "<text x=\"" << svgnum(right) << "\" y=\"28\" font-size=\"12\" text-anchor=\"end\" "
        << "fill=\"#555\">" << summary << "</text>\n";
    out << "<g class=\"legend\" font-size=\"12\" fill=\"#333\"><rect x=\"" << svgnum(rowlabel)
        << "\" y=\"44\" width=\"24\" height=\"12\" fill=\"" << meancolour
        << "\" fill-opacity=\"0.2\"/><line x1=\"" << svgnum(rowlabel) << "\" y1=\"50\" x2=\""
        << svgnum(rowlabel + 24) << "\" y2=\"50\" stroke=\"" << meancolour
        << "\" stroke-width=\"1.6\"/><text x=\"" << svgnum(rowlabel + 30)
        << "\" y=\"54\">the gene's mean over the pool's members, in a band of one standard "
           "deviation (their spread) either side</text>"
        << "<line x1=\"" << svgnum(rowlabel) << "\" y1=\"70\" x2=\"" << svgnum(rowlabel + 24)
        << "\" y2=\"70\" stroke=\"#aaa\" stroke-dasharray=\"3 3\"/><text x=\""
        << svgnum(rowlabel + 30) << "\" y=\"74\">50, the neutral weight; x: years completed, "
        << "y: gene value 0-99</text></g>\n";

    for (std::size_t layer = 0; layer < 3; layer++) {
        const double ltop = headheight + static_cast<double>(layer) * layerheight;
        out << "<g class=\"layer\"><text x=\"" << svgnum(rowlabel) << "\" y=\"" << svgnum(ltop + 14)
            << "\" font-size=\"13\" font-weight=\"bold\">" << layername(layer) << "</text>\n";
        for (std::size_t r = 0; r < 3; r++) {
            const std::size_t k = 3 * layer + r;
            const double top = ltop + layerhead + static_cast<double>(r) * rowheight + paneltitle;
            out << "<g class=\"neuron\"><title>" << neuronname(k) << ", genes " << 5 * k << "-"
                << 5 * k + 4 << "</title><text x=\"10\" y=\"" << svgnum(top + plotheight / 2)
                << "\" font-size=\"13\" font-weight=\"bold\">" << neuronname(k)
                << "</text><text x=\"10\" y=\"" << svgnum(top + plotheight / 2 + 14)
                << "\" font-size=\"10\" fill=\"#555\">genes " << 5 * k << "-" << 5 * k + 4
                << "</text>\n";
            for (std::size_t i = 0; i < 5; i++) {
                const smallplot p{rowlabel + static_cast<double>(i) * (panelwidth + panelgap), top,
                                  years};
                genepanel(out, p, snaps, 5 * k + i, i == 0);
            }
            out << "</g>\n";
        }
        out << "</g>\n";
    }
    out << "</svg>\n";
}

}  // namespace quib::plot
