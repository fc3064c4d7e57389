// quibplot: draws the run log that quibtty and quibgfx append as an SVG
// chart. Command line, reading the file, messages and exit status.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "plot/runlog.h"
#include "plot/svgchart.h"

namespace quib::plot {

namespace {

const char *const usage = "Usage: quibplot [-o OUTPUT] LOGFILE\n";

const char *const help =
    "Draws a run log of quibtty or quibgfx (several runs appended, as they\n"
    "write it) as an SVG chart: one panel per run, titled with the run's\n"
    "options, with the top score and the average score per year above and\n"
    "the percentage of the field eaten below.\n"
    "\n"
    " -o OUTPUT : Write the chart to OUTPUT (LOGFILE.svg); - is standard output.\n"
    " -h or -?  : This help.\n"
    "LOGFILE - reads standard input and writes to standard output unless -o\n"
    "names a file.\n"
    "\n"
    "Lines that are neither a run's header nor a year line are skipped with a\n"
    "warning naming them. Exit status: 0 when a chart was written, 1 when not\n"
    "(a bad command line, a file that can't be read or written, a log without\n"
    "any year line).\n";

const std::size_t maxlisted = 20;  // skipped line numbers named in the warning

int fail(const std::string &message) {
    std::fprintf(stderr, "quibplot: %s\n", message.c_str());
    return 1;
}

int usageerror(const std::string &message) {
    std::fprintf(stderr, "quibplot: %s\n%s(-h for help)\n", message.c_str(), usage);
    return 1;
}

// The whole file; false with errno set if it can't be read.
bool slurp(std::FILE *f, std::string &text) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    return !std::ferror(f);
}

std::string skippedwarning(const std::string &name, const std::vector<std::size_t> &lines) {
    std::size_t n = lines.size();
    std::string w = name + ": skipped " + std::to_string(n) +
                    (n == 1 ? " line that is not a log line: " : " lines that are not log lines: ");
    for (std::size_t i = 0; i < n && i < maxlisted; i++)
        w += (i ? ", " : "") + std::to_string(lines[i]);
    if (n > maxlisted) w += ", ... (" + std::to_string(n - maxlisted) + " more)";
    return w;
}

}  // namespace

int quibplot(int argc, char **argv) {
    std::string input, output;
    bool haveinput = false, haveoutput = false, optionsdone = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (!optionsdone && a.size() > 1 && a[0] == '-') {
            if (a == "-h" || a == "-?" || a == "--help") {
                std::fputs(usage, stdout);
                std::fputs(help, stdout);
                return 0;
            } else if (a == "--") {
                optionsdone = true;
            } else if (a.compare(0, 2, "-o") == 0) {
                if (a.size() == 2 && i + 1 == argc)
                    return usageerror("option -o needs a file name");
                output = a.size() > 2 ? a.substr(2) : argv[++i];
                haveoutput = true;
            } else {
                return usageerror("unknown option " + a);
            }
        } else if (haveinput) {
            return usageerror("need only one log file");
        } else {
            input = a;
            haveinput = true;
        }
    }
    if (!haveinput) return usageerror("need a log file");
    const bool fromstdin = input == "-";
    const std::string name = fromstdin ? "standard input" : input;
    if (!haveoutput) output = fromstdin ? "-" : input + ".svg";

    std::string text;
    if (fromstdin) {
        if (!slurp(stdin, text))
            return fail("cannot read standard input: " + std::string(std::strerror(errno)));
    } else {
        std::FILE *f = std::fopen(input.c_str(), "rb");
        if (!f) return fail("cannot open " + input + ": " + std::strerror(errno));
        bool ok = slurp(f, text);
        int err = errno;
        std::fclose(f);
        if (!ok) return fail("cannot read " + input + ": " + std::strerror(err));
    }

    runlog log = parselog(text);
    if (!log.skipped.empty()) fail(skippedwarning(name, log.skipped));
    bool anyyear = false;
    for (const logrun &r : log.runs) anyyear |= !r.years.empty();
    if (text.empty()) return fail(name + " is empty, nothing to draw");
    if (!anyyear) return fail(name + " has no year lines, nothing to draw");

    std::ostringstream svg;
    writechart(svg, log, name);
    const std::string chart = svg.str();
    if (output == "-") {
        if (std::fwrite(chart.data(), 1, chart.size(), stdout) != chart.size() ||
            std::fflush(stdout) != 0)
            return fail("cannot write standard output: " + std::string(std::strerror(errno)));
        return 0;
    }
    std::FILE *f = std::fopen(output.c_str(), "wb");
    if (!f) return fail("cannot write " + output + ": " + std::strerror(errno));
    bool ok = std::fwrite(chart.data(), 1, chart.size(), f) == chart.size();
    int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // A partial file stays: OUTPUT may be no regular file (/dev/full, a pipe).
    if (!ok) return fail("cannot write " + output + ": " + std::strerror(err));
    return 0;
}

}  // namespace quib::plot

int main(int argc, char **argv) { return quib::plot::quibplot(argc, argv); }
