// The run record: one JSON line per run appended to NAME.runs.jsonl beside
// the pool, saying how the run was made and how it ended, so that it can
// be repeated and told apart from the others; read back for the years a
// pool has run.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "cli/options.h"

namespace quib {

struct runstate;

struct runrecord {
    std::string name;         // the pool's name with ".runs.jsonl"
    FILE *file = nullptr;     // null without a record
    bool made = false;        // the file was made by this run's openrecord
    bool unfinished = false;  // it ended inside a line, which this run's line ends first
    std::vector<std::string> arguments;
    uint16_t seed = 0;
    bool clockseed = false;
    std::time_t started = 0;
    double startwall = 0;  // monotonic seconds
    std::string readhash;  // the pool file's as read, empty when there was none
    // The line (from 1) of the run this one goes on from: -1 for none, 0
    // when it goes on from one the record does not hold.
    int64_t resumedfrom = -1;
};

// How a run ended.
enum class runend { years, key, signal, display, error };

struct runoutcome {
    runend how = runend::key;
    int signal = 0;               // the stop signal, with runend::signal
    const char *error = nullptr;  // what failed, with runend::error
    int status = 0;
    const char *written = nullptr;  // the pool file, once the run wrote it
};

// The record's name: the pool's with ".runs.jsonl".
inline std::string recordname(const char *genefile) {
    return std::string(genefile) + ".runs.jsonl";
}
// Notes what the record says of the start, and opens it for appending; a
// record that can't be opened ends the run with status 1.
void openrecord(runrecord &rec, const char *genefile, int argc, char **argv, uint16_t seed,
                bool clockseed);
// The pool file as the run found it, before it is read.
void notepoolread(runrecord &rec, const char *genefile);
// What the record tells of a pool's past: the years its earlier runs
// completed, followed back through the record's pool hashes from the pool
// file as it is now (the run that wrote it, the run that wrote the pool
// that one read, and so on).
struct poolpast {
    int64_t years = 0;
    // Whether the chain goes back to a run that started without a pool
    // (or there is no pool yet): then years is all of it.
    bool whole = false;
};
poolpast poolpastof(const char *genefile);
// The number (from 1) of the record's last line whose run wrote the pool
// of this hash; 0 when there is none.
int64_t recordlinewrote(const char *genefile, const std::string &hash);
// The run's line, with every setting that the program's options can set.
std::string recordline(const runrecord &rec, const runstate &run, const optstruct *own,
                       const runoutcome &end);
// Appends the line and closes the record; false, after "Error writing run
// record ...", when it could not be written whole. Then the record is as
// it was before, or gone if this run made it.
bool closerecord(runrecord &rec, const runstate &run, const optstruct *own, const runoutcome &end);

}  // namespace quib
