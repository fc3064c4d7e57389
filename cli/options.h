// The option table: one row binds a switch to a setting and its range, and
// the same rows drive matching, range checks and the help text.
#pragma once
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/types.h"

namespace quib {

// A row names the setting it fills as a member of the settings record, so
// that the same rows fill any record.
struct optstruct {
    setting settings::*var;  // null in header rows and the end row
    setting minv;
    setting maxv;                       // -1: no upper limit
    const char *swi;                    // null in header rows
    const char *meaning;                // null ends the table
    int32_t settings::*wide = nullptr;  // set instead of var: a count beyond 16 bits
};

// How a parse ended: every argument taken; help or the version asked for,
// its text for standard output and status 0; or the first argument that
// can't be taken refused, its message for standard error and status 1.
// The parse stops at the first argument that is not taken.
struct [[nodiscard]] parseoutcome {
    enum ending { read, shown, refused };
    ending how = read;
    std::string text;  // what shown and refused print, as it stands
    int status() const { return how == refused ? 1 : 0; }
};

// own: the program's own rows, spliced in after -sy; ends with a row whose
// meaning is null.
std::vector<optstruct> options(const optstruct *own);
// whole: a value must be digits to its end (quibrun's sweeps pass numbers
// that were never typed); otherwise text after the digits is ignored.
parseoutcome dooptions(settings &into, int argc, char **argv, const optstruct *own,
                       bool whole = false);
parseoutcome oneoption(settings &into, const char *opt, const optstruct *own, bool whole = false);
// The row of rows (a table options() made) that the option opt ("-x80")
// sets: the last whose switch begins it; null for none.
const optstruct *findoption(const char *opt, const std::vector<optstruct> &rows);
// The highest value a row takes: its own limit, or its width's.
int64_t highest(const optstruct &row);
// The help: the usage line with pname, then every row with its value in shown.
std::string helptext(const settings &shown, const char *pname, const optstruct *own);

}  // namespace quib
