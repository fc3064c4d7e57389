// Pools as arrays, and the pool file saved as the programs save it: the
// start's checks, the file's lock, the whole file replaced at once and the
// old one kept when it held more.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/filecheck.h"
#include "platform/runlock.h"
#include "platform/savefile.h"
#include "python/binding.h"

namespace quib {

static_assert(sizeof(genom) == genecount, "a member's genes are its 45 bytes, as the array's row");

poolarray arrayof(const genom *pool, int32_t members) {
    poolarray a({py::ssize_t(members), py::ssize_t(genecount)});
    std::memcpy(a.mutable_data(), pool, size_t(members) * genecount);
    return a;
}

std::vector<genom> poolof(py::handle pool, int32_t members) {
    const py::array in = py::array::ensure(pool);
    if (!in) throw py::error_already_set();
    const char kind = in.dtype().kind();
    if (kind != 'i' && kind != 'u')
        raise(PyExc_TypeError, "pool: genes are integers, not " + std::string(py::str(in.dtype())));
    if (in.ndim() != 2 || in.shape(1) != genecount || in.shape(0) < 1)
        raise(PyExc_ValueError, "pool: an array of members by 45 genes, not of shape " +
                                    std::string(py::str(py::tuple(in.attr("shape")))));
    if (members >= 0 && in.shape(0) != members)
        raise(PyExc_ValueError, "pool: " + std::to_string(in.shape(0)) +
                                    " members, and the settings' -g is " + std::to_string(members));
    using wide = py::array_t<long long, py::array::c_style | py::array::forcecast>;
    const wide values = wide::ensure(in);
    if (!values) throw py::error_already_set();
    std::vector<genom> genes(size_t(in.shape(0)));
    const long long *v = values.data();
    for (size_t m = 0; m < genes.size(); m++)
        for (int j = 0; j < genecount; j++, v++) {
            if (*v < 0 || *v > 99)
                raise(PyExc_ValueError, "pool: genes are 0 to 99, and member " + std::to_string(m) +
                                            "'s gene " + std::to_string(j) + " is " +
                                            std::to_string(*v));
            genes[m].table[j] = int8_t(*v);
        }
    return genes;
}

void readable(const std::string &path) {
    if (missing(path.c_str())) {
        errno = ENOENT;
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
        throw py::error_already_set();
    }
    const char *why = nullptr;
    FILE *f = openregular(path.c_str(), &why);
    if (!f) raise(PyExc_OSError, path + ": " + why);
    std::fclose(f);
}

savelocks::~savelocks() {
    for (auto lock = held.rbegin(); lock != held.rend(); ++lock) letgo(*lock);
}

void savelocks::take(const std::string &name) {
    lockfault fault;
    const int lock = runlock(name.c_str(), &fault);
    if (lock < 0)
        raise(PyExc_OSError, (fault.lockfile.empty() ? name : fault.lockfile) + ": " + fault.why);
    held.push_back(lock);
}

poolsurplus checkpool(const std::string &path, int32_t members) {
    poolsurplus surplus;
    if (const char *why = genecheck(path.c_str(), members, &surplus))
        raise(PyExc_OSError, path + ": " + why);
    if (surplus) {
        const std::string bak = path + ".bak";
        if (const char *why = targetcheck(bak.c_str())) raise(PyExc_OSError, bak + ": " + why);
        std::string kept;
        const char *why = nullptr;
        if (!keepcheck(path.c_str(), &kept, &why)) raise(PyExc_OSError, kept + ": " + why);
    }
    return surplus;
}

py::object savepool(const std::string &path, const genom *pool, int32_t members,
                    const poolsurplus &surplus) {
    std::string kept;
    const char *why = nullptr;
    if (!genesave(path.c_str(), pool, members, surplus, &kept, &why))
        raise(PyExc_OSError, path + ": " + (why ? why : std::strerror(EIO)));
    if (kept.empty()) return py::none();
    return py::str(kept);
}

void bindpools(py::module_ &m) {
    m.def(
        "write_pool",
        [](py::handle path, py::handle pool) {
            const std::string name = pathof(path);
            const std::vector<genom> genes = poolof(pool, -1);
            const int32_t members = int32_t(genes.size());
            const poolsurplus surplus = checkpool(name, members);
            savelocks locks;
            locks.take(name);
            return savepool(name, genes.data(), members, surplus);
        },
        py::arg("path"), py::arg("pool"),
        R"(Saves a pool (members by 45 genes, 0 to 99) as a gene pool file.

The file is replaced whole or not at all, after the checks a run's
start makes (no device, FIFO or planted link, a file that can be
replaced, no text that is not a pool), under the file's lock. A file
that held more members, or text after them, is kept first: its name,
NAME.bak or NAME.bak.1 and on, is returned, else None. OSError, in the
programs' words, when it can't be saved.)");
}

}  // namespace quib
