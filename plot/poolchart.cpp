// The gene pool's SVG: the heat map of all members with its colour scale,
// then one member's brain. Both drawings take their labels from the
// brain's wiring table, which is here too.
#include "plot/poolchart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plot/ticks.h"
#include "plot/xmltext.h"

namespace quib::plot {

// Row k is neuron t1 + k and three rows make a layer, an order that genelabel, heading and brain
// all count on. Gene 17, for instance, falls in row 17 / 5 = 3 at place 17 % 5 = 2, so it weighs
// that row's b, t1, for the neuron u1.
const wiring wires[9] = {
    {hunger0, seeleft, seefrontleft, seeahead},
    {hunger0, seefrontleft, seeahead, seefrontright},
    {hunger0, seeahead, seefrontright, seeright},
    {hunger1, emotion0, t1, t2},
    {hunger1, t1, t2, t3},
    {hunger1, t2, t3, emotion1},
    {foodhere, coffee, u1, u2},
    {foodhere, u1, u2, u3},
    {foodhere, u2, u3, mtv},
};

namespace {

struct inputinfo {
    // An empty note draws no second line. Notes are escaped when written, which "hunger >= h0"
    // needs; labels go out as they stand, so a label must hold no XML markup characters.
    const char *label, *note;
    double y;  // from the middle neuron row, in pixels
};
// Indexed by brainsignal, so the rows must keep the enum's order from emotion0 to foodhere.
const inputinfo inputs[inputcount] = {
    {"emotion 0", "v2 (move) a step ago", -210},
    {"coffee", "days 26-29 of 30", -165},
    {"left", "", -120},
    {"front-left", "", -60},
    {"ahead", "", 0},
    {"front-right", "", 60},
    {"right", "", 120},
    {"emotion 1", "u1 a step ago", 165},
    {"MTV", "a random bit", 210},
    {"hunger 0", "hunger >= h0", 255},
    {"hunger 1", "hunger > h1", 295},
    {"food here", "under the snail", 335},
};

const char *const neuronnames[9] = {"t1", "t2", "t3", "u1", "u2", "u3", "v1", "v2", "v3"};
const char *const outputs[3][2] = {
    {"turn right", "v1 = 1"}, {"move", "0: stay and eat"}, {"turn left", "v3 = 1"}};

// The neurons follow the inputs in the enum, so taking off t1 gives the neuron's number: u2 is 16,
// and 16 - 12 = 4 finds "u2".
const char *signalname(brainsignal s) {
    return s < inputcount ? inputs[s].label : neuronnames[s - t1];
}

// Page and heat map layout in pixels. Neurons are five columns apart by a
// small gap, layers by a wider one.
const double width = 960;
// The 45 cells and their gaps take 45 * 16 + 8 * 8 + 2 * 12 = 808 pixels, so the map ends at 888
// and leaves the right margin for the "brain" mark.
const double heatleft = 80, cellwidth = 16, neurongap = 8, layergap = 20;
const double heattop = 168, heatheight = 560;  // the rows shrink to fit a big pool
// Up to 40 members get the full 14 pixels. Above 186 the rows stay at 3 and the map grows taller
// than heatheight, which moves everything below it down.
const double minrow = 3, maxrow = 14;
const double scalewidth = 300;

// The brain: columns of inputs, the three layers and the outputs; the
// rows of the neurons are rowgap apart.
const double inputx = 150, layerx[3] = {330, 520, 710}, outputx = 790;
const double rowgap = 100, radius = 22;
// The inputs reach from 210 above this row to 335 below it, so a new input row has to fit between
// the legend and brainheight.
const double brainmiddle = 360;  // the middle neuron row below the brain's top
const double brainheight = 735;

const char *const excitecolour = "#b2182b", *const inhibitcolour = "#2166ac",
                  *const neutralcolour = "#aaaaaa";

// Left edge of a gene's column. A step to a new layer is also a step to a new neuron, so only the
// difference of the two gaps is added for it: gene 14 ends at 336 and gene 15 starts at 356,
// layergap apart.
double cellx(std::size_t gene) {
    std::size_t neuron = gene / 5, layer = neuron / 3;
    return heatleft + static_cast<double>(gene) * cellwidth +
           static_cast<double>(neuron) * neurongap +
           static_cast<double>(layer) * (layergap - neurongap);
}

const char *const layers[3] = {"layer 1 (t): the cells seen", "layer 2 (u)",
                               "layer 3 (v): the outputs"};

void heading(std::ostream &out) {
    out << "<g class=\"columns\" font-size=\"10\" fill=\"#333\">\n";
    for (std::size_t layer = 0; layer < 3; layer++) {
        // From the left edge of the layer's first cell to the right edge of its fifteenth; the
        // bracket and the centred name both use this span.
        double x0 = cellx(layer * 15), x1 = cellx(layer * 15 + 14) + cellwidth;
        out << "<text x=\"" << svgnum((x0 + x1) / 2) << "\" y=\"66\" font-size=\"12\" "
            << "font-weight=\"bold\" text-anchor=\"middle\">" << layers[layer] << "</text>"
            << "<path d=\"M" << svgnum(x0) << " 76V72H" << svgnum(x1) << "V76\" fill=\"none\" "
            << "stroke=\"#666\"/>\n";
    }
    for (std::size_t k = 0; k < 9; k++) {
        // The five cells of a neuron touch, so their width holds no gap.
        double x0 = cellx(5 * k), x1 = x0 + 5 * cellwidth;
        out << "<text class=\"neurongroup\" x=\"" << svgnum((x0 + x1) / 2)
            << "\" y=\"90\" text-anchor=\"middle\">" << neuronnames[k] << ": " << 5 * k << "-"
            << 5 * k + 4 << "</text>\n";
    }
    // Upright labels read from the cells upwards.
    for (std::size_t j = 0; j < genecount; j++) {
        // Turned by -90 degrees, the letters stand to the left of their baseline; the 3.5 pixels
        // bring them back over the middle of the column.
        double x = cellx(j) + cellwidth / 2 + 3.5;
        out << "<text class=\"genelabel\" x=\"" << svgnum(x) << "\" y=\"" << svgnum(heattop - 6)
            << "\" transform=\"rotate(-90 " << svgnum(x) << " " << svgnum(heattop - 6) << ")\""
            << (j % 5 == 4 ? " font-style=\"italic\"" : "") << ">" << genelabel(j) << "</text>\n";
    }
    out << "<text x=\"" << svgnum(heatleft - 8) << "\" y=\"" << svgnum(heattop - 6)
        << "\" text-anchor=\"end\">member</text>\n";
    out << "</g>\n";
}

// Draws one row per entry of pool.members, which may be fewer than the pool counts, then frames
// the chosen one. The row height comes from writepoolchart, which places everything below the map
// by the same figure.
void heatmap(std::ostream &out, const genepool &pool, std::size_t chosen, double rowheight) {
    const std::size_t n = pool.members.size();
    // Labels at least 11 pixels apart, on round member numbers.
    std::size_t every = 1;
    // The map's height has room for 560 / 11 = 50 labels, the figure handed to roundstep. The step
    // is used as a divisor below, so it must not be 0.
    if (rowheight < 11)
        every = static_cast<std::size_t>(
            roundstep(static_cast<long long>(n), std::max(1, static_cast<int>(heatheight / 11))));
    // True for up to 50 rows: 50 give 11.2 pixels each, 51 only 10.9.
    const bool values = rowheight >= 11;  // room for the numbers in the cells
    for (std::size_t m = 0; m < n; m++) {
        double y = heattop + static_cast<double>(m) * rowheight;
        out << "<g class=\"member\"><title>member " << m << "</title>";
        if (m % every == 0)
            out << "<text x=\"" << svgnum(heatleft - 8) << "\" y=\""
                << svgnum(y + rowheight / 2 + 3.5) << "\" font-size=\"10\" text-anchor=\"end\">"
                << m << "</text>";
        out << "\n";
        for (std::size_t j = 0; j < genecount; j++) {
            int v = pool.members[m][j];
            out << "<rect class=\"gene\" x=\"" << svgnum(cellx(j)) << "\" y=\"" << svgnum(y)
                << "\" width=\"" << svgnum(cellwidth) << "\" height=\"" << svgnum(rowheight)
                << "\" fill=\"" << genecolour(v) << "\"><title>member " << m << ", gene " << j
                << " (" << neuronnames[j / 5] << ", " << genelabel(j) << "): " << v
                << "</title></rect>";
            // Both ends of the colour scale are dark, so values below 15 and above 85 are written
            // in white.
            if (values)
                out << "<text x=\"" << svgnum(cellx(j) + cellwidth / 2) << "\" y=\""
                    << svgnum(y + rowheight / 2 + 3) << "\" font-size=\"8\" text-anchor=\"middle\" "
                    << "fill=\"" << (v < 15 || v > 85 ? "#fff" : "#222") << "\">" << v << "</text>";
            out << "\n";
        }
        out << "</g>\n";
    }
    // The chosen number counts in the whole pool, so it can lie past the last row; the brain is
    // still drawn, as its genes come from pool.brain and not from a row. This also covers a map
    // with no rows.
    if (chosen >= n) return;  // beyond the rows drawn
    double y = heattop + static_cast<double>(chosen) * rowheight;
    double x1 = cellx(genecount - 1) + cellwidth;
    // Written after the rows because SVG paints in document order; earlier, the cells would cover
    // the inner part of the frame.
    out << "<rect class=\"chosen\" x=\"" << svgnum(heatleft - 2) << "\" y=\"" << svgnum(y - 1)
        << "\" width=\"" << svgnum(x1 - heatleft + 4) << "\" height=\"" << svgnum(rowheight + 2)
        << "\" fill=\"none\" stroke=\"#000\" stroke-width=\"1.5\"/>\n"
        << "<text x=\"" << svgnum(x1 + 6) << "\" y=\"" << svgnum(y + rowheight / 2 + 3.5)
        << "\" font-size=\"10\">brain</text>\n";
}

void colourscale(std::ostream &out, double top) {
    out << "<g class=\"scale\" font-size=\"11\" fill=\"#333\">\n";
    out << "<text x=\"" << svgnum(heatleft) << "\" y=\"" << svgnum(top + 10)
        << "\">gene value</text>\n";
    const double x0 = heatleft + 78, step = scalewidth / 100;
    // Each strip is 3 pixels wide and laps 0.2 over the next, so that no light seams show between
    // them.
    for (int v = 0; v < 100; v++)
        out << "<rect x=\"" << svgnum(x0 + v * step) << "\" y=\"" << svgnum(top) << "\" width=\""
            << svgnum(step + 0.2) << "\" height=\"12\" fill=\"" << genecolour(v) << "\"/>";
    out << "\n<rect x=\"" << svgnum(x0) << "\" y=\"" << svgnum(top) << "\" width=\""
        << svgnum(scalewidth) << "\" height=\"12\" fill=\"none\" stroke=\"#999\"/>\n";
    // Marks sit at the middle of their value's strip, hence the half step. The last is 99, the
    // highest value the scale has.
    for (int v : {0, 25, 50, 75, 99}) {
        double x = x0 + (v + 0.5) * step;
        out << "<line x1=\"" << svgnum(x) << "\" y1=\"" << svgnum(top + 12) << "\" x2=\""
            << svgnum(x) << "\" y2=\"" << svgnum(top + 16)
            << "\" stroke=\"#666\"/><text class=\"scalelabel\" x=\"" << svgnum(x) << "\" y=\""
            << svgnum(top + 27) << "\" text-anchor=\"middle\">" << v << "</text>\n";
    }
    const double tx = x0 + scalewidth + 20;
    // With every input off the sum is 4 * 50 = 200, which reaches four times the threshold exactly
    // when the threshold is 50 or less.
    out << "<text x=\"" << svgnum(tx) << "\" y=\"" << svgnum(top + 10)
        << "\">50 is the neutral weight: an input counts 50 when off, its weight</text>\n"
        << "<text x=\"" << svgnum(tx) << "\" y=\"" << svgnum(top + 24)
        << "\">when on; above 50 it pushes to fire, below it holds back. A</text>\n"
        << "<text x=\"" << svgnum(tx) << "\" y=\"" << svgnum(top + 38)
        << "\">threshold of 50 or less fires with every input off.</text>\n";
    out << "</g>\n";
}

struct place {
    double x, y;
};

// Where the line from `from` meets the circle of a neuron at c.
place rim(place c, place from) {
    // The two points must differ, or d is 0 and the division fails to give a place.
    double dx = from.x - c.x, dy = from.y - c.y, d = std::hypot(dx, dy);
    // The offset is scaled to the radius: one of (-90, -120) has length 150 and becomes (-13.2,
    // -17.6).
    return {c.x + radius * dx / d, c.y + radius * dy / d};
}

void link(std::ostream &out, place a, place b, brainsignal from, std::size_t neuron,
          std::size_t gene, int w) {
    const int effect = w - 50;
    const char *colour = effect > 0 ? excitecolour : effect < 0 ? inhibitcolour : neutralcolour;
    out << "<line class=\"link\" x1=\"" << svgnum(a.x) << "\" y1=\"" << svgnum(a.y) << "\" x2=\""
        << svgnum(b.x) << "\" y2=\"" << svgnum(b.y) << "\" stroke=\"" << colour
        << "\" stroke-width=\"" << svgnum(0.6 + 0.12 * std::abs(effect))
        << "\" stroke-linecap=\"round\" stroke-opacity=\"" << (effect ? "0.8" : "1") << "\"><title>"
        << signalname(from) << " to " << neuronnames[neuron] << ", gene " << gene << " = " << w
        << " (" << (effect > 0 ? "+" : "") << effect << ")</title></line>\n";
}

// A triangle reaching 8 pixels back from the tip and 4 to either side. Only the direction of (dx,
// dy) counts, not its length, but it must not be zero. Pointing down, (0, 1), the base corners are
// at (-4, -8) and (4, -8) from the tip.
void arrowhead(std::ostream &out, place tip, double dx, double dy, const char *colour) {
    double d = std::hypot(dx, dy), ux = dx / d, uy = dy / d;
    place l{tip.x - 8 * ux - 4 * uy, tip.y - 8 * uy + 4 * ux};
    place r{tip.x - 8 * ux + 4 * uy, tip.y - 8 * uy - 4 * ux};
    out << "<path d=\"M" << svgnum(tip.x) << " " << svgnum(tip.y) << "L" << svgnum(l.x) << " "
        << svgnum(l.y) << "L" << svgnum(r.x) << " " << svgnum(r.y) << "Z\" fill=\"" << colour
        << "\"/>\n";
}

// y is the label's baseline; the sample line runs 4 pixels higher, level with the middle of the
// letters.
void legendline(std::ostream &out, double x, double y, const char *colour, double w,
                const char *label) {
    out << "<line x1=\"" << svgnum(x) << "\" y1=\"" << svgnum(y - 4) << "\" x2=\"" << svgnum(x + 24)
        << "\" y2=\"" << svgnum(y - 4) << "\" stroke=\"" << colour << "\" stroke-width=\""
        << svgnum(w) << "\"/><text x=\"" << svgnum(x + 30) << "\" y=\"" << svgnum(y) << "\">"
        << label << "</text>\n";
}

// Fixes the place of every signal first, then paints from back to front: lanes and feedback,
// links, inputs, neurons, outputs. The filled circles rely on this order to cover the line ends
// beneath them.
void brain(std::ostream &out, const genes &g, std::size_t member, double top) {
    out << "<g class=\"brain\">\n<title>brain of member " << member << "</title>\n";
    out << "<text x=\"" << svgnum(heatleft) << "\" y=\"" << svgnum(top + 20)
        << "\" font-size=\"15\" font-weight=\"bold\">Brain of member " << member << "</text>\n";
    out << "<g font-size=\"11\" fill=\"#333\">\n";
    legendline(out, heatleft, top + 42, excitecolour, 4, "on, it pushes to fire (weight above 50)");
    legendline(out, heatleft + 270, top + 42, inhibitcolour, 4, "on, it holds back (below 50)");
    legendline(out, heatleft + 480, top + 42, neutralcolour, 0.6, "no effect (50)");
    out << "<text x=\"" << svgnum(heatleft + 600) << "\" y=\"" << svgnum(top + 42)
        << "\">width: how far from 50</text>\n"
        << "<text x=\"" << svgnum(heatleft) << "\" y=\"" << svgnum(top + 60)
        << "\">In a neuron its threshold: it fires when its four inputs add up to four times "
           "that or more, an input that is off</text>\n"
        << "<text x=\"" << svgnum(heatleft) << "\" y=\"" << svgnum(top + 75)
        << "\">counting 50. Yellow: a threshold of 50 or less, the neuron fires with every input "
           "off.</text>\n";
    out << "</g>\n";

    const double mid = top + brainmiddle;
    // One place for every brainsignal, inputs and neurons alike, so that a link can look up either
    // kind of source in the same way.
    place at[v3 + 1];
    for (int s = 0; s < inputcount; s++) at[s] = {inputx, mid + inputs[s].y};
    for (int k = 0; k < 9; k++) at[t1 + k] = {layerx[k / 3], mid + (k % 3 - 1) * rowgap};

    // Inputs that feed a later layer, or a whole layer as its side input,
    // run along a lane of their own to a branch point left of that layer.
    place branch[inputcount];
    // A branch is set only where its lane flag is, so the flag has to be tested before branch is
    // read.
    bool lane[inputcount] = {};
    for (int k = 0; k < 9; k++) {
        const wiring &w = wires[k];
        const double x = layerx[k / 3];
        // The three neurons of a layer share their side input and write the same point three
        // times. There is one branch per input, so an input used as side by two layers would keep
        // only the later one.
        branch[w.side] = {x - 110, at[w.side].y};
        lane[w.side] = true;
        // In the rows of layers 2 and 3 only a and c can be inputs, while b is a neuron in each;
        // an input put there would get no lane.
        for (brainsignal s : {w.a, w.c})
            if (s < inputcount && k >= 3) {
                // 20 pixels nearer the layer than the side input's branch, so the two fans of
                // links start apart: for layer 2 at 430 and 410.
                branch[s] = {x - 90, at[s].y};
                lane[s] = true;
            }
    }
    out << "<g class=\"lanes\" stroke=\"#999\" fill=\"#999\">\n";
    for (int s = 0; s < inputcount; s++)
        if (lane[s])
            out << "<line x1=\"" << svgnum(inputx) << "\" y1=\"" << svgnum(at[s].y) << "\" x2=\""
                << svgnum(branch[s].x) << "\" y2=\"" << svgnum(branch[s].y) << "\"/><circle cx=\""
                << svgnum(branch[s].x) << "\" cy=\"" << svgnum(branch[s].y) << "\" r=\"2\"/>\n";
    // The emotions are last step's neurons, fed back.
    const double over = mid - rowgap - 152, outer = 24, labelstart = 74;
    // v2's path leaves from its output line, between the circle's edge at 732 and the arrow tip at
    // 790; u1's leaves from the top of its circle.
    place v2out{layerx[2] + radius + 40, mid}, u1top{layerx[1], mid - rowgap - radius};
    out << "<path class=\"feedback\" d=\"M" << svgnum(v2out.x) << " " << svgnum(v2out.y) << "V"
        << svgnum(over) << "H" << svgnum(inputx) << "V" << svgnum(at[emotion0].y - 6)
        << "\" fill=\"none\" stroke-dasharray=\"4 3\"><title>emotion 0 is v2 (move) of the last "
           "step</title></path>\n";
    // Runs 8 pixels above v2's path, so that the two level stretches don't fall on each other.
    out << "<path class=\"feedback\" d=\"M" << svgnum(u1top.x) << " " << svgnum(u1top.y) << "V"
        << svgnum(over - 8) << "H" << svgnum(outer) << "V" << svgnum(at[emotion1].y + 2) << "H"
        << svgnum(labelstart)
        << "\" fill=\"none\" stroke-dasharray=\"4 3\"><title>emotion 1 is "
           "u1 of the last step</title></path>\n";
    arrowhead(out, {inputx, at[emotion0].y - 6}, 0, 1, "#999");
    arrowhead(out, {labelstart, at[emotion1].y + 2}, 1, 0, "#999");
    out << "</g>\n";

    out << "<g class=\"links\">\n";
    for (std::size_t k = 0; k < 9; k++) {
        const wiring &w = wires[k];
        // The order of genes 5k to 5k+3: i picks both the source and its weight, so any other
        // order would draw weights on the wrong links.
        const brainsignal from[4] = {w.side, w.a, w.b, w.c};
        const place c = at[t1 + k];
        for (std::size_t i = 0; i < 4; i++) {
            brainsignal s = from[i];
            place a = s < inputcount && lane[s] ? branch[s] : at[s];
            place b = rim(c, a);
            // A link from a neuron starts at its edge, facing the target. One from an input may
            // start at the centre, since the input's white circle is painted over it later.
            if (s >= t1) a = rim(a, c);
            link(out, a, b, s, k, 5 * k + i, g[5 * k + i]);
        }
    }
    out << "</g>\n";

    out << "<g class=\"inputs\" font-size=\"12\" fill=\"#222\">\n";
    for (int s = 0; s < inputcount; s++) {
        const inputinfo &in = inputs[s];
        out << "<g class=\"input\"><circle cx=\"" << svgnum(inputx) << "\" cy=\"" << svgnum(at[s].y)
            << "\" r=\"5\" fill=\"#fff\" stroke=\"#333\"/><text x=\"" << svgnum(inputx - 10)
            << "\" y=\"" << svgnum(at[s].y + 4) << "\" text-anchor=\"end\">" << in.label
            << "</text>";
        if (*in.note)
            out << "<text x=\"" << svgnum(inputx - 10) << "\" y=\"" << svgnum(at[s].y + 16)
                << "\" text-anchor=\"end\" font-size=\"9\" fill=\"#666\">" << xmlescape(in.note)
                << "</text>";
        out << "</g>\n";
    }
    out << "</g>\n";

    out << "<g class=\"neurons\" fill=\"#222\">\n";
    for (std::size_t k = 0; k < 9; k++) {
        // Four weights in the order of the wiring, then the threshold at n[4].
        const int *n = &g[5 * k];
        const int threshold = n[4];
        int low = 0, high = 0;  // the smallest and largest sum the inputs can make
        // An input adds either 50 or its weight, so its least is the smaller of the two. Weights
        // 80, 40, 60 and 50 give low 190 and high 240: a threshold of 47 (188) always fires, 61
        // (244) never does, and 48 to 60 depend on the inputs.
        for (int i = 0; i < 4; i++) {
            low += std::min(n[i], 50);
            high += std::max(n[i], 50);
        }
        // Each neuron is judged alone, as if all its inputs could switch; that a source is itself
        // constant isn't followed on. This is stricter than the yellow fill, which only asks for a
        // threshold of 50 or less: a weight below 50 can still hold such a neuron back.
        const char *always = low >= 4 * threshold   ? "always fires"
                             : high < 4 * threshold ? "never fires"
                                                    : "";
        place c = at[t1 + k];
        out << "<g class=\"neuron\"><title>" << neuronnames[k] << ", genes " << 5 * k << "-"
            << 5 * k + 4 << ": fires when its inputs add up to " << 4 * threshold
            << " or more</title><circle cx=\"" << svgnum(c.x) << "\" cy=\"" << svgnum(c.y)
            << "\" r=\"" << svgnum(radius) << "\" fill=\"" << (threshold <= 50 ? "#fff7d6" : "#fff")
            << "\" stroke=\"#333\" stroke-width=\"1.5\"/><text x=\"" << svgnum(c.x) << "\" y=\""
            << svgnum(c.y - 6) << "\" font-size=\"10\" text-anchor=\"middle\">" << neuronnames[k]
            << "</text><text class=\"threshold\" x=\"" << svgnum(c.x) << "\" y=\""
            << svgnum(c.y + 10)
            << "\" font-size=\"14\" font-weight=\"bold\" text-anchor=\"middle\">" << threshold
            << "</text>";
        // The white stroke is painted under the letters and keeps them readable where links pass
        // behind.
        if (*always)
            out << "<text class=\"constant\" x=\"" << svgnum(c.x) << "\" y=\""
                << svgnum(c.y + radius + 12) << "\" font-size=\"9\" text-anchor=\"middle\" "
                << "fill=\"#555\" stroke=\"#fff\" stroke-width=\"3\" paint-order=\"stroke\">"
                << always << "</text>";
        out << "</g>\n";
    }
    out << "</g>\n";

    out << "<g class=\"outputs\" font-size=\"12\" fill=\"#222\">\n";
    for (int k = 0; k < 3; k++) {
        place c = at[v1 + k];
        out << "<g class=\"output\"><line x1=\"" << svgnum(c.x + radius) << "\" y1=\""
            << svgnum(c.y) << "\" x2=\"" << svgnum(outputx) << "\" y2=\"" << svgnum(c.y)
            << "\" stroke=\"#333\" stroke-width=\"1.5\"/>";
        // The tip lies on the end of the line just drawn, at outputx.
        arrowhead(out, {outputx, c.y}, 1, 0, "#333");
        out << "<text x=\"" << svgnum(outputx + 8) << "\" y=\"" << svgnum(c.y + 4)
            << "\" font-weight=\"bold\">" << outputs[k][0] << "</text><text x=\""
            << svgnum(outputx + 8) << "\" y=\"" << svgnum(c.y + 17) << "\" font-size=\"10\" "
            << "fill=\"#666\">" << outputs[k][1] << "</text></g>\n";
    }
    out << "</g>\n</g>\n";
}

}  // namespace

// Takes the gene apart as the wiring table is laid out: gene 32 is row 6, place 2, so "u1". The
// fifth gene of each neuron leaves the switch and is the threshold. There is no range check; the
// gene must be below 45.
std::string genelabel(std::size_t j) {
    const wiring &w = wires[j / 5];
    switch (j % 5) {
        case 0:
            return signalname(w.side);
        case 1:
            return signalname(w.a);
        case 2:
            return signalname(w.b);
        case 3:
            return signalname(w.c);
    }
    return "threshold";
}

// Unchecked, as is layername: k must be below 9 and l below 3.
const char *neuronname(std::size_t k) { return neuronnames[k]; }

const char *layername(std::size_t l) { return layers[l]; }

std::string genecolour(int value) {
    // Blue to white at 50 to red, through lighter tones halfway.
    struct stop {
        int at, r, g, b;
    } const stops[] = {{0, 33, 102, 172},
                       {25, 146, 197, 222},
                       {50, 247, 247, 247},
                       {75, 244, 165, 130},
                       {99, 178, 24, 43}};
    // Keeps f between 0 and 1, so that each channel fits two hex digits and the text fills buf
    // exactly, its end included.
    value = std::clamp(value, 0, 99);
    // Finds the stretch between two stops, which must be in rising order. The bound ends the
    // search at the last pair, and a value equal to a stop ends the stretch below it, with f = 1
    // and the stop's own colour.
    std::size_t i = 0;
    while (i + 2 < std::size(stops) && value > stops[i + 1].at) i++;
    const stop &a = stops[i], &b = stops[i + 1];
    // For 60 the stretch is 50 to 75 and f = 10 / 25 = 0.4, which mixes to 246, 214, 200, or
    // "#f6d6c8".
    double f = static_cast<double>(value - a.at) / (b.at - a.at);
    auto mix = [f](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * f)); };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
    return buf;
}

// Works out all the heights before writing, as the svg element at the start needs the total. n is
// the rows drawn, all the whole pool.
void writepoolchart(std::ostream &out, const genepool &pool, std::string_view name) {
    const std::size_t n = pool.members.size(), all = pool.count, member = pool.chosen;
    // Rounded down to a tenth of a pixel, so that rows above the minimum never add up to more than
    // heatheight: 60 members get 9.3 each, 558 in all. With no members the quotient is infinite
    // and the clamp makes it maxrow.
    const double rowheight =
        std::clamp(std::floor(heatheight / static_cast<double>(n) * 10) / 10, minrow, maxrow);
    const double mapbottom = heattop + static_cast<double>(n) * rowheight;
    const double heatbottom = mapbottom + (all > n ? 20 : 0);  // and the line on the rest
    // Room for the colour scale, which starts 24 below the map and whose last line of text is at
    // 62.
    const double braintop = heatbottom + 84;
    const double height = braintop + brainheight;

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << svgnum(width) << "\" height=\""
        << svgnum(height) << "\" viewBox=\"0 0 " << svgnum(width) << " " << svgnum(height)
        << "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n";
    // The name comes from the caller, so the title goes through the text helpers in both places,
    // unlike the fixed labels.
    std::string title = "Gene pool " + std::string(name);
    out << "<title>" << xmlescape(cleanutf8(title)) << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    std::string summary =
        std::to_string(all) + (all == 1 ? " member" : " members") + ", 45 genes each";
    out << "<text x=\"" << svgnum(heatleft) << "\" y=\"28\" font-size=\"18\" font-weight=\"bold\">"
        << svgtext(title, 60) << "</text>\n"
        << "<text x=\"" << svgnum(cellx(genecount - 1) + cellwidth)
        << "\" y=\"28\" font-size=\"12\" "
        << "text-anchor=\"end\" fill=\"#555\">" << summary << "</text>\n";
    heading(out);
    heatmap(out, pool, member, rowheight);
    // Numbers go on from the last row: with 200 rows of 250 it reads "50 more members, 200 to 249,
    // are not drawn"; a single one is named without a range.
    if (all > n) {
        const std::size_t k = all - n;
        out << "<text class=\"leftout\" x=\"" << svgnum(heatleft) << "\" y=\""
            << svgnum(mapbottom + 16) << "\" font-size=\"11\" fill=\"#333\">" << k
            << (k == 1 ? " more member, " : " more members, ") << n
            << (k == 1 ? "" : " to " + std::to_string(all - 1)) << (k == 1 ? ", is" : ", are")
            << " not drawn</text>\n";
    }
    colourscale(out, heatbottom + 24);
    brain(out, pool.brain, member, braintop);
    out << "</svg>\n";
}

}  // namespace quib::plot
