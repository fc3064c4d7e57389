// quibweb's charts, drawn by quibplot's own code for the page: the run's
// years as its log grows, read and thinned as quibplot reads a log, and a
// gene pool's heat map and brain. The page shows the SVG text and offers it
// as a download, so both are quibplot's pictures byte for byte.
#include <emscripten.h>

#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "plot/genepool.h"
#include "plot/poolchart.h"
#include "plot/runlog.h"
#include "plot/svgchart.h"

extern "C" {

// A chart of a log fed as it grows; the page closes it.
EMSCRIPTEN_KEEPALIVE quib::plot::logreader *quibwebchartopen() {
    return new quib::plot::logreader();
}

EMSCRIPTEN_KEEPALIVE void quibwebchartclose(quib::plot::logreader *chart) { delete chart; }

// The next n bytes of the log; a line may end in a later piece.
EMSCRIPTEN_KEEPALIVE void quibwebchartfeed(quib::plot::logreader *chart, const char *bytes, int n) {
    chart->feed({bytes, std::size_t(n)});
}

// The year lines read so far.
EMSCRIPTEN_KEEPALIVE int quibwebchartyears(const quib::plot::logreader *chart) {
    return int(chart->log().years);
}

// The chart of the lines read so far, titled with the log's name, as a new
// string the page frees; null before the first year line, when quibplot
// draws nothing.
EMSCRIPTEN_KEEPALIVE char *quibwebchartsvg(const quib::plot::logreader *chart, const char *name) {
    if (!chart->log().years) return nullptr;
    std::ostringstream svg;
    quib::plot::writechart(svg, chart->log(), name);
    return strdup(svg.str().c_str());
}

// The picture of the pool file's n bytes, with member's brain, titled with
// its name, as a new string the page frees; null when the file holds no
// such member, which quibplot would not draw either.
EMSCRIPTEN_KEEPALIVE char *quibwebpoolsvg(const char *bytes, int n, const char *name, int member) {
    using namespace quib::plot;
    if (member < 0) return nullptr;
    const genepool pool = readpool(std::string_view(bytes, std::size_t(n)), std::size_t(member));
    if (pool.chosen >= pool.count) return nullptr;
    std::ostringstream svg;
    writepoolchart(svg, pool, name);
    return strdup(svg.str().c_str());
}

}  // extern "C"
