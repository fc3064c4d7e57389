// What the module's files share: the settings as Python holds them, pools
// as arrays, the files a save holds, and the library's refusals raised as
// Python's exceptions.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "core/types.h"
#include "evolution/genefile.h"

namespace quib {

namespace py = pybind11;

// quibrun's defaults with the options given, and the options as typed.
struct pysettings {
    settings cfg;
    std::vector<std::string> args;
};

// The options read as quibrun reads them; ValueError with the parser's
// words when one is refused.
pysettings parsesettings(const std::vector<std::string> &args);
// Whether two records hold the same value for every option.
bool samesettings(const settings &a, const settings &b);
// The library's words as an exception shows them: no leading space, no
// newline.
std::string bare(const std::string &text);
[[noreturn]] void raise(PyObject *type, const std::string &message);
// A path or a path-like object, as the file functions take it.
std::string pathof(py::handle path);

// A pool as numpy holds it: members rows of 45 genes.
using poolarray = py::array_t<uint8_t, py::array::c_style | py::array::forcecast>;
poolarray arrayof(const genom *pool, int32_t members);
// An array of integers as a pool; members -1 takes any number of them.
// ValueError for another shape or a gene past 99.
std::vector<genom> poolof(py::handle pool, int32_t members);
// A readable pool file, or the OSError that says why not.
void readable(const std::string &path);

// The locks of the files a save writes, held as a run holds them until
// the save is done; a file another run holds is refused as the programs
// refuse it.
class savelocks {
   public:
    savelocks() = default;
    savelocks(const savelocks &) = delete;
    savelocks &operator=(const savelocks &) = delete;
    ~savelocks();
    void take(const std::string &name);

   private:
    std::vector<int> held;
};

// What a run's start checks of the pool file it will write: what the file
// holds beyond a pool of members, or the OSError that says why it can't
// be written.
poolsurplus checkpool(const std::string &path, int32_t members);
// The pool saved whole as the programs save it, its lock held: what the
// old file was kept as when it held more than this pool, else None.
py::object savepool(const std::string &path, const genom *pool, int32_t members,
                    const poolsurplus &surplus);

void bindsettings(py::module_ &m);
void bindpools(py::module_ &m);
void bindruns(py::module_ &m);

}  // namespace quib
