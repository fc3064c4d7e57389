// The Python module quib: the library's settings, pools, runs and scores
// as Python objects, numpy arrays and pandas tables. It converts and calls;
// every rule, message and draw is the library's, and what can't be done is
// raised, never printed. This file: the module and its Settings.
#include <pybind11/stl.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/profile.h"
#include "cli/options.h"
#include "cli/version.h"
#include "platform/cores.h"
#include "python/binding.h"

namespace quib {

std::string bare(const std::string &text) {
    const size_t from = text.find_first_not_of(" \n");
    if (from == std::string::npos) return {};
    return text.substr(from, text.find_last_not_of(" \n") - from + 1);
}

void raise(PyObject *type, const std::string &message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

// The name's bytes as the system has them, whatever Python decoded.
std::string pathof(py::handle path) {
    return py::bytes(py::module_::import("os").attr("fsencode")(path));
}

// The row of an option name, exactly as the command line spells it.
static const optstruct *rowof(const std::string &name) {
    static const std::vector<optstruct> rows = options(profile.options);
    for (const optstruct &o : rows) {
        if (!o.meaning) break;
        if (o.swi && name == o.swi) return &o;
    }
    return nullptr;
}

static long long valueof(const settings &cfg, const optstruct &o) {
    return o.wide ? cfg.*o.wide : cfg.*o.var;
}

bool samesettings(const settings &a, const settings &b) {
    for (const optstruct &o : options(profile.options)) {
        if (!o.meaning) break;
        if (o.swi && valueof(a, o) != valueof(b, o)) return false;
    }
    return true;
}

pysettings parsesettings(const std::vector<std::string> &args) {
    pysettings s;
    s.cfg = profile.defaults;
    s.args = args;
    std::vector<char *> argv{const_cast<char *>(programname)};
    for (const std::string &a : s.args) {
        // What the command line takes beside the settings has its own place here.
        if (a == "-h" || a == "-?" || a == "--help" || a == "--version")
            raise(PyExc_ValueError, a + ": not a setting; quib.Settings.help() gives the help");
        if (a.empty() || a[0] != '-')
            raise(PyExc_ValueError,
                  a + ": not a setting; a pool file is named in Run(pool=...) or run.save(path)");
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    const parseoutcome o =
        dooptions(s.cfg, int(argv.size()), argv.data(), profile.options, profile.wholenumbers);
    if (o.how != parseoutcome::read) raise(PyExc_ValueError, bare(o.text));
    s.cfg.genefile = nullptr;  // it points into argv
    // The driver's grid test, in its words: the start grid must fill the field.
    if (s.cfg.xsize % s.cfg.begindist)
        raise(PyExc_ValueError, "Error: -x needs to be a multiple of -d.");
    if (s.cfg.ysize % s.cfg.begindist)
        raise(PyExc_ValueError, "Error: -y needs to be a multiple of -d.");
    return s;
}

// An option's value as the command line writes it: digits for numbers
// (True is 1), anything else as its text, for the parser to judge.
static std::string optiontext(py::handle value) {
    if (py::isinstance<py::bool_>(value)) return value.cast<bool>() ? "1" : "0";
    return py::str(value);
}

static std::vector<std::string> keywordargs(const py::kwargs &options) {
    std::vector<std::string> args;
    for (const auto &item : options) {
        const std::string name = py::str(item.first);
        if (!rowof(name))
            raise(PyExc_TypeError,
                  "Settings: no option -" + name + " (quib.Settings.help() lists them)");
        if (item.second.is_none()) continue;
        args.push_back("-" + name + optiontext(item.second));
    }
    return args;
}

void bindsettings(py::module_ &m) {
    py::class_<pysettings>(m, "Settings",
                           R"(quibrun's settings: its defaults, then the options given.

Settings(rnd=7, ms=20, x=160, y=60) takes the command line's option
names; Settings.from_args(["-rnd7", "-ms20"]) its words. A value
quibrun refuses raises ValueError with quibrun's message. Each option
reads back as an attribute (s.ms, s.g); without rnd the run's clock
chooses the seed, as quibrun's does.)")
        .def(
            py::init([](const py::kwargs &options) { return parsesettings(keywordargs(options)); }))
        .def_static("from_args", &parsesettings, py::arg("args"),
                    "Settings from quibrun's option words, e.g. [\"-rnd7\", \"-ms20\"].")
        .def_static(
            "help", [] { return helptext(profile.defaults, "quibrun", profile.options); },
            "quibrun's help: every option with its default.")
        .def(
            "replace",
            [](const pysettings &s, const py::kwargs &options) {
                std::vector<std::string> args = s.args;
                for (const std::string &a : keywordargs(options)) args.push_back(a);
                return parsesettings(args);
            },
            "These settings with more options; a later value of an option wins, as on the "
            "command line.")
        .def_property_readonly(
            "args", [](const pysettings &s) { return s.args; },
            "The options as quibrun's command line words.")
        .def("__getattr__",
             [](const pysettings &s, const std::string &name) {
                 const optstruct *o = rowof(name);
                 if (!o) raise(PyExc_AttributeError, "Settings has no option -" + name);
                 return valueof(s.cfg, *o);
             })
        .def(
            "__eq__",
            [](const pysettings &a, const pysettings &b) { return samesettings(a.cfg, b.cfg); },
            py::is_operator())
        .def("__repr__", [](const pysettings &s) {
            return "quib.Settings.from_args(" + std::string(py::repr(py::cast(s.args))) + ")";
        });
}

}  // namespace quib

namespace py = pybind11;

PYBIND11_MODULE(quib, m) {
    m.doc() = R"(quib from Python: the snails' runs, pools and scores as arrays and tables.

Settings are quibrun's; pools are numpy arrays of uint8, members by 45
genes; Run plays years as quibrun plays them and gives them back as a
pandas DataFrame; evaluate scores a pool for one year without breeding it.)";
    m.attr("__version__") = py::str(quib::programversion);
    quib::bindsettings(m);
    quib::bindpools(m);
    quib::bindruns(m);
    m.def("cores", &quib::usablecores,
          "The processors this process may run on: jobs for every core.");
}
