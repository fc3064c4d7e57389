// The run record's line: what the run was given and how it ended, as JSON
// by nlohmann's writer; and the record read back for a pool's years.
#include "app/runrecord.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "cli/version.h"
#include "core/run.h"
#include "platform/clock.h"
#include "platform/filecheck.h"
#include "platform/filehash.h"
#include "platform/quit.h"

namespace quib {

static std::string utc(std::time_t t) {
    struct tm parts;
    char text[32];
    if (!gmtime_r(&t, &parts) || !std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts))
        return {};
    return text;
}

void openrecord(runrecord &rec, const char *genefile, int argc, char **argv, uint16_t seed,
                bool clockseed) {
    rec.name = recordname(genefile);
    rec.arguments.assign(argv + 1, argv + argc);
    rec.seed = seed;
    rec.clockseed = clockseed;
    rec.started = std::time(nullptr);
    rec.startwall = monotonicseconds();
    const char *why = nullptr;
    struct stat st;
    rec.made = stat(rec.name.c_str(), &st) != 0 && errno == ENOENT;
    rec.file = appendregular(rec.name.c_str(), &rec.unfinished, &why);
    if (!rec.file) {
        std::fprintf(stderr, "Error opening run record %s: %s.\n", rec.name.c_str(), why);
        quit(1);
    }
}

void notepoolread(runrecord &rec, const char *genefile) {
    const char *why;
    rec.readhash = filesha256(genefile, &why);
}

// Far more years than any run does, and still a name quibplot lists; a
// sum of such never overflows.
static const int64_t mostyears = 999999999999999;

poolpast poolpastof(const char *genefile) {
    poolpast past;
    const char *why = nullptr;
    const std::string now = filesha256(genefile, &why);
    if (now.empty()) {
        past.whole = !why;  // no pool yet: nothing came before
        return past;
    }
    const std::string name = recordname(genefile);
    FILE *f = targetcheck(name.c_str()) ? nullptr : openregular(name.c_str(), &why);
    if (!f) return past;
    // The past of each pool the record saw written, the run that wrote it
    // included; a later line wins, being the later run.
    struct pastof {
        poolpast all;
        int64_t own;  // the line's own years_completed
    };
    std::unordered_map<std::string, pastof> written;
    char *text = nullptr;
    size_t room = 0;
    ssize_t n;
    while ((n = getline(&text, &room, f)) > 0) {
        // Lines a full disk cut off, or anything else that is no run's line, say nothing.
        const nlohmann::json j = nlohmann::json::parse(text, text + n, nullptr, false);
        if (!j.is_object()) continue;
        const auto read = j.find("pool_read_sha256"), wrote = j.find("pool_written_sha256"),
                   years = j.find("years_completed");
        if (read == j.end() || wrote == j.end() || years == j.end() || !wrote->is_string() ||
            !(read->is_string() || read->is_null()) || !years->is_number_unsigned() ||
            years->get<uint64_t>() > uint64_t(mostyears))
            continue;
        const int64_t own = int64_t(years->get<uint64_t>());
        pastof p{{own, read->is_null()}, own};
        if (!p.all.whole) {
            const auto before = written.find(read->get<std::string>());
            if (before != written.end()) {
                // A resumed run's years count on from those of the run it goes on from.
                const auto from = j.find("resumed_from");
                const int64_t more = from != j.end() && !from->is_null()
                                         ? std::max(own - before->second.own, int64_t(0))
                                         : own;
                p.all.years = std::min(more + before->second.all.years, mostyears);
                p.all.whole = before->second.all.whole;
            }
        }
        written[wrote->get<std::string>()] = p;
    }
    std::free(text);
    std::fclose(f);
    const auto found = written.find(now);
    return found == written.end() ? past : found->second.all;
}

int64_t recordlinewrote(const char *genefile, const std::string &hash) {
    const std::string name = recordname(genefile);
    const char *why = nullptr;
    FILE *f = targetcheck(name.c_str()) ? nullptr : openregular(name.c_str(), &why);
    if (!f) return 0;
    int64_t line = 0, found = 0;
    char *text = nullptr;
    size_t room = 0;
    ssize_t n;
    while ((n = getline(&text, &room, f)) > 0) {
        line++;
        const nlohmann::json j = nlohmann::json::parse(text, text + n, nullptr, false);
        if (!j.is_object()) continue;
        const auto wrote = j.find("pool_written_sha256");
        if (wrote != j.end() && wrote->is_string() && wrote->get<std::string>() == hash)
            found = line;
    }
    std::free(text);
    std::fclose(f);
    return found;
}

static const char *endname(runend how) {
    switch (how) {
        case runend::years:
            return "years";
        case runend::key:
            return "key";
        case runend::signal:
            return "signal";
        case runend::display:
            return "display lost";
        case runend::error:
            return "error";
    }
    return "";
}

// The signals that stop a run.
static std::string signalname(int s) {
    switch (s) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
    }
    return std::to_string(s);
}

static nlohmann::ordered_json hashorempty(const std::string &h) {
    return h.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(h);
}

std::string recordline(const runrecord &rec, const runstate &run, const optstruct *own,
                       const runoutcome &end) {
    const settings &cfg = run.cfg;
    nlohmann::ordered_json j;
    j["program"] = std::string(programname);
    j["version"] = std::string(programversion);
    j["arguments"] = rec.arguments;
    j["pool"] = cfg.genefile;
    nlohmann::ordered_json set = nlohmann::ordered_json::object();
    for (const optstruct &o : options(own)) {
        if (!o.meaning) break;
        // -res is said by resumed_from; -csv changes no year, and a record
        // without it keeps its shape.
        if (o.swi && std::strcmp(o.swi, "res") && std::strcmp(o.swi, "csv") &&
            std::strcmp(o.swi, "phy"))
            set[o.swi] = o.wide ? int64_t(cfg.*o.wide) : int64_t(cfg.*o.var);
    }
    j["settings"] = set;
    j["seed"] = rec.seed;
    j["seed_from"] = rec.clockseed ? "clock" : "option";
    if (rec.resumedfrom >= 0)
        j["resumed_from"] = rec.resumedfrom ? nlohmann::ordered_json(rec.resumedfrom) : nullptr;
    j["started"] = utc(rec.started);
    j["ended"] = utc(std::time(nullptr));
    char host[256] = "";
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    j["host"] = host;
    j["years_requested"] = cfg.runyears ? nlohmann::ordered_json(cfg.runyears) : nullptr;
    j["years_completed"] = int64_t(run.world.year);
    j["end"] = endname(end.how);
    if (end.how == runend::signal) j["signal"] = signalname(end.signal);
    if (end.error) j["error"] = end.error;
    j["exit_status"] = end.status;
    j["pool_read_sha256"] = hashorempty(rec.readhash);
    const char *why;
    j["pool_written_sha256"] = hashorempty(end.written ? filesha256(end.written, &why) : "");
    j["wall_seconds"] = monotonicseconds() - rec.startwall;
    j["cpu_seconds"] = double(std::clock()) / CLOCKS_PER_SEC;
    // Arguments and names are the user's bytes: what is no UTF-8 is shown
    // replaced rather than failing the record.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// 0 once all of text is written to fd, else why not.
static int writeall(int fd, const std::string &text) {
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        at += size_t(n);
    }
    return 0;
}

// A line a full disk cut off is taken back, so that every line of the
// record stays whole; a record this run made and left empty goes, if its
// name still leads to it.
static void takeback(const runrecord &rec, int fd, off_t before) {
    if (before < 0 || ftruncate(fd, before) != 0 || before > 0 || !rec.made) return;
    const std::string real = truename(rec.name.c_str());
    struct stat own, now;
    if (!real.empty() && fstat(fd, &own) == 0 && lstat(real.c_str(), &now) == 0 &&
        now.st_dev == own.st_dev && now.st_ino == own.st_ino)
        unlink(real.c_str());
}

bool closerecord(runrecord &rec, const runstate &run, const optstruct *own, const runoutcome &end) {
    if (!rec.file) return true;
    int error = 0;
    // Written past the stream, in one piece, so that nothing of a failed
    // line is left in a buffer to follow the take-back.
    const int fd = fileno(rec.file);
    struct stat st;
    const off_t before = fstat(fd, &st) == 0 ? st.st_size : -1;
    try {
        // A line cut off earlier is ended, so that this run's is a line.
        const std::string line =
            (rec.unfinished ? "\n" : "") + recordline(rec, run, own, end) + "\n";
        error = writeall(fd, line);
    } catch (const std::bad_alloc &) {
        error = ENOMEM;
    }
    if (error) takeback(rec, fd, before);
    if (std::fclose(rec.file) != 0 && !error) error = errno ? errno : EIO;
    rec.file = nullptr;
    if (!error) return true;
    std::fprintf(stderr, "Error writing run record %s: %s.\n", rec.name.c_str(),
                 std::strerror(error));
    return false;
}

}  // namespace quib
