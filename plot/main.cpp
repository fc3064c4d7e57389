// quibplot: draws the run log that quibtty and quibgfx append, or a gene
// pool file they write, as an SVG picture; or compares the runs of a sweep
// or of several logs, or draws a pool's snapshots. Command line, reading
// the files, telling which they are, messages and exit status.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "plot/compare.h"
#include "plot/comparechart.h"
#include "plot/descentchart.h"
#include "plot/folder.h"
#include "plot/genepool.h"
#include "plot/poolchart.h"
#include "plot/runlog.h"
#include "plot/svgchart.h"
#include "plot/trendchart.h"

namespace quib::plot {

namespace {

const char *const usage = "Usage: quibplot [-o OUTPUT] [-m N] FILE\n";

const char *const help =
    "Draws a run log of quibtty or quibgfx, or a gene pool file of theirs, as\n"
    "an SVG picture; the contents tell which of the two FILE is.\n"
    "\n"
    "A run log (several runs appended, as they write it): one panel per run,\n"
    "titled with the run's options, with the top score and the average score\n"
    "per year above and the percentage of the field eaten below. A run that\n"
    "quibrun -res1 resumed goes on in the panel of the run it joins, the\n"
    "join a dashed line. Lines that are neither a run's header nor a year\n"
    "line are skipped with a warning naming them. The first 200 runs are\n"
    "drawn.\n"
    "\n"
    "A gene pool: the 45 genes of each member as a heat map, one row a member\n"
    "(the first 200), grouped by neuron; below it one member's brain, its nine\n"
    "neurons with their thresholds and every connection coloured by the sign\n"
    "of its weight less 50 and as wide as that difference. Values outside\n"
    "0..99 count 50, as in the programs; values after the last whole member\n"
    "are left out with a warning.\n"
    "\n"
    "A sweep folder (of scripts/sweep-parallel or sweep-slurm: a run folder\n"
    "NAME/pool.log for each line of its file runs), or several run logs or\n"
    "sweep folders after --compare: their runs compared by setting, the runs\n"
    "of one setting being those whose options differ only in -rnd. One panel\n"
    "each for the top score, the average score (the two on one scale) and the\n"
    "percentage eaten (0 to 100); each setting the median over its runs, year\n"
    "by year (over pixel columns of years once they are more), in a band from\n"
    "the lower to the upper quartile, and right of the panel a dot for each\n"
    "run's mean over the last tenth of its years. The first 200 runs of each\n"
    "log are compared.\n"
    "\n"
    "A snapshot folder (files yearK, the gene pool after K years, as quibrun\n"
    "-snapN keeps them in NAME.snap, the years counted over the pool's runs):\n"
    "each of the 45 genes' mean over the members from snapshot to snapshot,\n"
    "in a band of one standard deviation either side, grouped by neuron and\n"
    "layer as in the heat map. At most 1000 snapshots are read, spread evenly\n"
    "over the years.\n"
    "\n"
    "A line of descent (NAME.phylogeny.csv, as quibrun -phy1 or -phy2 keeps it):\n"
    "the scores along the line of the last scored year's best member back to\n"
    "its root, with the years it was bred as a copy into another slot, and\n"
    "below, year by year, the years back to the most recent common ancestor\n"
    "of that year's members (of those the file keeps: with -phy1 the living\n"
    "pool's ancestors).\n"
    "\n"
    " -o OUTPUT : Write the picture to OUTPUT (FILE.svg; with --compare the\n"
    "             first FILE and .compare.svg); - is standard output.\n"
    " -m N      : Draw the brain of pool member N (0, the first).\n"
    " --compare FILE... : Compare the runs of run logs and sweep folders.\n"
    " -h or -?  : This help (--help too).\n"
    " --version : Print the program's name and version.\n"
    "FILE - reads standard input and writes to standard output unless -o\n"
    "names a file.\n"
    "\n"
    "OUTPUT may not be FILE itself, by whatever name.\n"
    "\n"
    "Exit status: 0 when a picture was written, 1 when not (a bad command line,\n"
    "a file that can't be read or written, is empty, is neither a log nor a\n"
    "pool, a log without any year line, a pool without a whole member or\n"
    "without member N, an OUTPUT that is FILE; nothing to compare, a folder\n"
    "that is no sweep folder, no snapshot with a whole member).\n";

int fail(const std::string &message) {
    std::fprintf(stderr, "quibplot: %s\n", message.c_str());
    return 1;
}

int usageerror(const std::string &message) {
    std::fprintf(stderr, "quibplot: %s\n%s(-h for help)\n", message.c_str(), usage);
    return 1;
}

// Whether writing the output would replace the input: the same regular
// file, however it is named (another spelling, a hard or a symbolic link).
bool sameasinput(std::FILE *in, const std::string &output) {
    struct stat a, b;
    if (fstat(fileno(in), &a) != 0 || !S_ISREG(a.st_mode)) return false;
    int r = output == "-" ? fstat(STDOUT_FILENO, &b) : stat(output.c_str(), &b);
    return r == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The whole file through both readers, a piece at a time, since it may be
// far larger than what is drawn of it; false with errno set if it can't be
// read.
bool readall(std::FILE *f, logreader &log, poolreader &pool, std::size_t &bytes) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        log.feed({buf, n});
        pool.feed({buf, n});
        bytes += n;
    }
    if (std::ferror(f)) return false;
    log.finish();
    pool.finish();
    return true;
}

std::string skippedwarning(const std::string &name, const runlog &log) {
    const std::size_t n = log.skippedcount, listed = log.skipped.size();
    std::string w = name + ": skipped " + std::to_string(n) +
                    (n == 1 ? " line that is not a log line: " : " lines that are not log lines: ");
    for (std::size_t i = 0; i < listed; i++) w += (i ? ", " : "") + std::to_string(log.skipped[i]);
    if (n > listed) w += ", ... (" + std::to_string(n - listed) + " more)";
    return w;
}

// Warnings about the pool, then its picture; 1 if there is nothing to draw.
// asked: the member number as typed.
int drawpool(std::ostream &svg, const genepool &pool, const std::string &name,
             const std::string &asked) {
    const std::size_t n = pool.count, k = pool.leftover, bad = pool.outofrange;
    if (bad)
        fail(name + ": " + std::to_string(bad) +
             (bad == 1 ? " value outside 0..99 counts" : " values outside 0..99 count") + " as 50");
    if (n == 0)
        return fail(name + " holds " + std::to_string(k) + (k == 1 ? " value" : " values") +
                    ", fewer than the 45 genes of one member, nothing to draw");
    if (k)
        fail(name + ": " +
             (k == 1 ? "the last value makes" : "the last " + std::to_string(k) + " values make") +
             " no whole member of 45 genes and " + (k == 1 ? "is" : "are") + " left out");
    if (pool.chosen >= n)
        return fail(name + " has no member " + asked +
                    (n == 1 ? ": its only member is 0"
                            : ": its members are 0 to " + std::to_string(n - 1)));
    writepoolchart(svg, pool, name);
    return 0;
}

int drawlog(std::ostream &svg, const runlog &log, const std::string &name) {
    if (log.skippedcount) fail(skippedwarning(name, log));
    if (!log.years) return fail(name + " has no year lines, nothing to draw");
    writechart(svg, log, name);
    return 0;
}

int writeout(const std::string &output, const std::string &picture) {
    if (output == "-") {
        if (std::fwrite(picture.data(), 1, picture.size(), stdout) != picture.size() ||
            std::fflush(stdout) != 0)
            return fail("cannot write standard output: " + std::string(std::strerror(errno)));
        return 0;
    }
    std::FILE *f = std::fopen(output.c_str(), "wb");
    if (!f) return fail("cannot write " + output + ": " + std::strerror(errno));
    bool ok = std::fwrite(picture.data(), 1, picture.size(), f) == picture.size();
    int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // A partial file stays: OUTPUT may be no regular file (/dev/full, a pipe).
    if (!ok) return fail("cannot write " + output + ": " + std::strerror(err));
    return 0;
}

// Digits only; saturates far beyond any pool.
bool membernumber(const std::string &s, std::size_t &n) {
    if (s.empty()) return false;
    n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        if (n < 1000000000) n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return true;
}

// Opens input and reads it through both readers; 1, said, when it can't be
// read or would be overwritten by output.
int readfile(const std::string &input, const std::string &output, logreader &log, poolreader &pool,
             std::size_t &bytes) {
    std::FILE *f = std::fopen(input.c_str(), "rb");
    if (!f) return fail("cannot open " + input + ": " + std::strerror(errno));
    if (sameasinput(f, output)) {
        std::fclose(f);
        return fail((output == "-" ? "standard output" : "the output " + output) +
                    " is the input file " + input + "; not overwriting it");
    }
    bool ok = readall(f, log, pool, bytes);
    int err = errno;
    std::fclose(f);
    if (!ok) return fail("cannot read " + input + ": " + std::strerror(err));
    return 0;
}

// One run log of a comparison, with its warnings; 1 if it is none.
int comparelog(const std::string &path, const std::string &output, std::deque<runlog> &logs) {
    logreader log;
    poolreader pool(0, 0);
    std::size_t bytes = 0, badline = 0;
    if (readfile(path, output, log, pool, bytes)) return 1;
    if (bytes == 0) return fail(path + " is empty, nothing to compare");
    switch (pool.kind(log.looksalog(), &badline)) {
        case filekind::blank:
            return fail(path + " holds only white space, nothing to compare");
        case filekind::neither:
            return fail(path + " is neither a run log nor a gene pool file: line " +
                        std::to_string(badline) + " holds more than numbers");
        case filekind::pool:
            return fail(path + " is a gene pool file, not a run log");
        case filekind::log:
            break;
    }
    const runlog &r = log.log();
    if (r.skippedcount) fail(skippedwarning(path, r));
    if (!r.years) fail(path + " has no year lines, left out");
    if (r.runcount > r.runs.size()) {
        const std::size_t n = r.runcount - r.runs.size();
        fail(path + ": " + std::to_string(n) + (n == 1 ? " run" : " runs") + " past the first " +
             std::to_string(r.runs.size()) + (n == 1 ? " is" : " are") + " left out");
    }
    logs.push_back(r);
    return 0;
}

// Names, the first few of them and how many more.
std::string namelist(const std::vector<std::string> &names) {
    std::string s;
    for (std::size_t i = 0; i < names.size() && i < 10; i++) s += (i ? ", " : "") + names[i];
    if (names.size() > 10) s += ", ... (" + std::to_string(names.size() - 10) + " more)";
    return s;
}

// The runs of run logs and sweep folders compared; sweep: the one folder
// that was given as FILE.
int drawcompare(const std::vector<std::string> &inputs, std::string output, bool haveoutput,
                bool sweep) {
    if (!haveoutput) output = picturename(inputs[0], sweep ? ".svg" : ".compare.svg");
    std::deque<runlog> logs;
    for (const std::string &input : inputs) {
        if (input == "-") return fail("--compare reads files, not standard input");
        if (!isfolder(input)) {
            if (comparelog(input, output, logs)) return 1;
            continue;
        }
        std::vector<sweeprun> runs;
        if (!sweepin(input, runs))
            return fail(input +
                        " is no sweep folder: it has no file runs and no run folder "
                        "with a pool.log");
        std::vector<std::string> missing;
        for (const sweeprun &run : runs) {
            if (!run.haslog) {
                missing.push_back(run.name);
            } else if (comparelog(run.log, output, logs)) {
                return 1;
            }
        }
        if (!missing.empty())
            fail(input + ": " + std::to_string(missing.size()) +
                 (missing.size() == 1 ? " run has no pool.log and is"
                                      : " runs have no pool.log and are") +
                 " left out: " + namelist(missing));
    }
    std::vector<const logrun *> runs;
    for (const runlog &log : logs)
        for (const logrun &run : log.runs) runs.push_back(&run);
    const comparison c = compareruns(runs);
    const std::string name = sweep ? "sweep " + inputs[0] : namelist(inputs);
    if (!c.runs)
        return fail((sweep ? "sweep " + inputs[0] : namelist(inputs)) +
                    ": no run with year lines, nothing to compare");
    std::ostringstream svg;
    writecomparechart(svg, c, name);
    return writeout(output, svg.str());
}

// At most this many snapshots are read, spread evenly over the years.
const std::size_t mostsnapshots = 1000;

int drawsnapshots(const std::string &dir, const std::vector<snapshot> &all, std::string output,
                  bool haveoutput) {
    if (!haveoutput) output = picturename(dir, ".svg");
    std::vector<snapshot> chosen = all;
    if (all.size() > mostsnapshots) {
        chosen.clear();
        for (std::size_t i = 0; i < mostsnapshots; i++)
            chosen.push_back(all[i * (all.size() - 1) / (mostsnapshots - 1)]);
    }
    std::vector<poolmoments> snaps;
    std::vector<std::string> leftout;
    for (const snapshot &s : chosen) {
        logreader log;
        poolreader pool(0, 0);
        std::size_t bytes = 0;
        if (readfile(s.path, output, log, pool, bytes)) return 1;
        if (pool.kind(log.looksalog()) != filekind::pool || pool.pool().count == 0) {
            leftout.push_back(s.path);
            continue;
        }
        snaps.push_back(momentsof(s.year, pool.pool()));
    }
    if (!leftout.empty())
        fail(std::to_string(leftout.size()) +
             (leftout.size() == 1 ? " snapshot holds" : " snapshots hold") +
             " no whole gene pool member and " + (leftout.size() == 1 ? "is" : "are") +
             " left out: " + namelist(leftout));
    if (snaps.empty()) return fail(dir + " holds no snapshot with a whole member, nothing to draw");
    std::ostringstream svg;
    // Those left out as no pool aren't counted; those not read are.
    writetrendchart(svg, snaps, dir, all.size() - leftout.size());
    return writeout(output, svg.str());
}

}  // namespace

int quibplot(int argc, char **argv) {
    std::string input, output;
    std::vector<std::string> inputs;
    std::size_t member = 0;
    std::string asked = "0";
    bool haveoutput = false, havemember = false, optionsdone = false, compare = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (!optionsdone && a.size() > 1 && a[0] == '-') {
            if (a == "-h" || a == "-?" || a == "--help") {
                std::fputs(usage, stdout);
                std::fputs(help, stdout);
                return 0;
            } else if (a == "--version") {
                // From the build (plot/CMakeLists.txt), whatever name it was run by.
                std::printf("%s %s\n", QUIB_PROGRAM, QUIB_VERSION);
                return 0;
            } else if (a == "--") {
                optionsdone = true;
            } else if (a == "--compare") {
                compare = true;
            } else if (a.compare(0, 2, "-o") == 0) {
                if (a.size() == 2 && i + 1 == argc)
                    return usageerror("option -o needs a file name");
                output = a.size() > 2 ? a.substr(2) : argv[++i];
                haveoutput = true;
            } else if (a.compare(0, 2, "-m") == 0) {
                if (a.size() == 2 && i + 1 == argc)
                    return usageerror("option -m needs a member number");
                asked = a.size() > 2 ? a.substr(2) : argv[++i];
                if (!membernumber(asked, member))
                    return usageerror("option -m needs a member number, not " + asked);
                havemember = true;
            } else {
                return usageerror("unknown option " + a);
            }
        } else {
            inputs.push_back(a);
        }
    }
    if (inputs.empty())
        return usageerror(compare ? "option --compare needs run logs or sweep folders"
                                  : "need a run log or gene pool file");
    if (inputs.size() > 1 && !compare) return usageerror("need only one file");
    input = inputs[0];
    if (compare) {
        if (havemember) fail("-m is for gene pool files, and --compare compares run logs");
        return drawcompare(inputs, output, haveoutput, false);
    }
    if (input != "-" && isfolder(input)) {
        std::vector<snapshot> snaps = snapshotsin(input);
        std::vector<sweeprun> runs;
        const bool sweep = snaps.empty() && sweepin(input, runs);
        if (havemember && (sweep || !snaps.empty()))
            fail("-m is for gene pool files, and " + input + " is a folder");
        if (!snaps.empty()) return drawsnapshots(input, snaps, output, haveoutput);
        if (sweep) return drawcompare(inputs, output, haveoutput, true);
        // Neither: the folder can't be read as a file, which says so.
    }
    const bool fromstdin = input == "-";
    const std::string name = fromstdin ? "standard input" : input;
    if (!haveoutput) output = fromstdin ? "-" : input + ".svg";

    std::FILE *f = fromstdin ? stdin : std::fopen(input.c_str(), "rb");
    if (!f) return fail("cannot open " + input + ": " + std::strerror(errno));
    if (sameasinput(f, output)) {
        if (f != stdin) std::fclose(f);
        return fail((output == "-" ? "standard output" : "the output " + output) + " is " +
                    (fromstdin ? "standard input" : "the input file " + input) +
                    "; not overwriting it");
    }
    if (f != stdin && isdescent(f)) {
        descentline d;
        std::string why;
        const bool read = readdescent(f, d, why);
        std::fclose(f);
        if (!read) return fail(name + ": " + why);
        if (havemember) fail("-m is for gene pool files, and " + name + " is a line of descent");
        std::ostringstream svg;
        writedescentchart(svg, d, name);
        return writeout(output, svg.str());
    }
    logreader log;
    poolreader pool(member);
    std::size_t bytes = 0;
    bool ok = readall(f, log, pool, bytes);
    int err = errno;
    if (f != stdin) std::fclose(f);
    if (!ok) return fail("cannot read " + name + ": " + std::strerror(err));
    if (bytes == 0) return fail(name + " is empty, nothing to draw");

    std::ostringstream svg;
    std::size_t badline = 0;
    int status = 0;
    switch (pool.kind(log.looksalog(), &badline)) {
        case filekind::blank:
            return fail(name + " holds only white space, nothing to draw");
        case filekind::neither:
            return fail(name + " is neither a run log nor a gene pool file: line " +
                        std::to_string(badline) + " holds more than numbers");
        case filekind::log:
            if (havemember) fail("-m is for gene pool files, and " + name + " is a run log");
            status = drawlog(svg, log.log(), name);
            break;
        case filekind::pool:
            status = drawpool(svg, pool.pool(), name, asked);
            break;
    }
    return status ? status : writeout(output, svg.str());
}

}  // namespace quib::plot

int main(int argc, char **argv) { return quib::plot::quibplot(argc, argv); }
