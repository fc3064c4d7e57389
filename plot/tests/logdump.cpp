// Test helper: a run log read as quibplot reads it, in pieces, printed a
// fact a line: "run header OPTIONS" (or "run" for one without its header),
// then "year YEAR TOP AVG PERC" for each of its years, and at the end
// "skipped LINE" for each line that is no log line. Status 1 when the file
// can't be read.
#include <cstdio>
#include <string>
#include <vector>

#include "plot/runlog.h"

int main(int argc, char **argv) {
    using namespace quib::plot;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LOG\n", argv[0]);
        return 1;
    }
    std::FILE *f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    // Every run and line kept, so that nothing read is left out.
    loglimits limits;
    limits.runs = limits.skipped = 1000000;
    logreader reader(limits);
    // Small pieces, so that lines are cut between them as a big file's are.
    char buf[7];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) reader.feed({buf, n});
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        std::perror(argv[1]);
        return 1;
    }
    reader.finish();
    const runlog &log = reader.log();
    for (const logrun &run : log.runs) {
        const std::string head = run.hasheader ? "run header " + run.options + "\n" : "run\n";
        std::fwrite(head.data(), 1, head.size(), stdout);
        const std::vector<point> top = run.top.points(), avg = run.avg.points(),
                                 perc = run.perc.points();
        if (top.size() != run.years || avg.size() != run.years || perc.size() != run.years) {
            std::fprintf(stderr, "%s: a run of %zu years is thinned\n", argv[1], run.years);
            return 1;
        }
        for (std::size_t i = 0; i < top.size(); i++)
            std::printf("year %lld %lld %lld %lld\n", top[i].x, top[i].y, avg[i].y, perc[i].y);
    }
    for (std::size_t line : log.skipped) std::printf("skipped %zu\n", line);
    return 0;
}
