// The resume file, as JSON by nlohmann's writer, replaced whole through
// savefile as the pool is; read back and held against the run that would
// go on from it.
#include "app/resumefile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/runrecord.h"
#include "platform/filecheck.h"
#include "platform/filehash.h"
#include "platform/savefile.h"

namespace quib {

// What a run may change when it goes on: how far, on how many threads, and
// that it goes on. Everything else decides the years.
static bool mayalter(const char *swi) {
    // A switch named here is passed over by resumeread, so a different value in the resume file
    // doesn't refuse the run; -j and -yrs are still saved by resumewrite.
    return !std::strcmp(swi, "j") || !std::strcmp(swi, "yrs") || !std::strcmp(swi, "res") ||
           !std::strcmp(swi, "csv") || !std::strcmp(swi, "phy");
}

// An option keeps its value behind one of two member pointers, wide when that is set and var
// otherwise; both come out as int64_t, so saving and comparing need only one type.
static int64_t valueof(const settings &cfg, const optstruct &o) {
    return o.wide ? int64_t(cfg.*o.wide) : int64_t(cfg.*o.var);
}

// -ms8, or "no -rnd" for a value left to the program.
static std::string given(const char *swi, int64_t v) {
    return v == -1 ? std::string("no -") + swi : "-" + std::string(swi) + std::to_string(v);
}

// Fills at only once every check has passed, so a returned reason leaves it as the caller had it.
std::string resumeread(const settings &cfg, const optstruct *own, resumepoint &at) {
    const std::string name = resumename(cfg.genefile);
    const char *why = targetcheck(name.c_str());
    FILE *f = why ? nullptr : openregular(name.c_str(), &why);
    if (!f) return why;
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    // Asked before fclose, which ends the stream: fread returns 0 at the end of the file and on an
    // error alike.
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) return std::strerror(EIO);
    // With false, malformed text throws nothing but gives a discarded value, which is no object
    // and so ends as notone.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    const char *const notone = "Not a resume file";
    if (!j.is_object()) return notone;
    const auto random = j.find("random_state"), years = j.find("years_completed"),
               snapbase = j.find("snapshot_base"), set = j.find("settings"),
               pool = j.find("pool_sha256");
    // The tests against end() come first, since the later ones dereference the iterators. A random
    // state of 4294967296 is refused here, where the cast to uint32_t below would make it 0.
    if (random == j.end() || years == j.end() || snapbase == j.end() || set == j.end() ||
        pool == j.end() || !random->is_number_unsigned() || random->get<uint64_t>() > UINT32_MAX ||
        !years->is_number_unsigned() || !snapbase->is_number_unsigned() || !set->is_object() ||
        !pool->is_string())
        return notone;
    for (const optstruct &o : options(own)) {
        if (!o.meaning) break;
        if (!o.swi || mayalter(o.swi)) continue;
        const int64_t now = valueof(cfg, o);
        const auto saved = set->find(o.swi);
        if (saved == set->end() || !saved->is_number_integer())
            return std::string("Saved without -") + o.swi;
        // With -el saved as 8 and now 10, this says "Saved with -el8, not -el10".
        if (saved->get<int64_t>() != now)
            return "Saved with " + given(o.swi, saved->get<int64_t>()) + ", not " +
                   given(o.swi, now);
    }
    const std::string hash = filesha256(cfg.genefile, &why);
    if (hash != pool->get<std::string>())
        return std::string("Saved with another pool than ") + cfg.genefile + " holds";
    at.on = true;
    at.random = uint32_t(random->get<uint64_t>());
    at.years = int64_t(years->get<uint64_t>());
    at.snapbase = int64_t(snapbase->get<uint64_t>());
    // No matching line in the record gives 0 and doesn't refuse the resume.
    at.recordline = recordlinewrote(cfg.genefile, hash);
    return {};
}

bool resumewrite(const settings &cfg, const optstruct *own, const resumepoint &at,
                 std::string *why) {
    const char *fault = nullptr;
    const std::string hash = filesha256(cfg.genefile, &fault);
    // An empty hash without a fault is reported as a pool file that isn't there.
    if (hash.empty()) {
        *why = fault ? fault : std::strerror(ENOENT);
        return false;
    }
    // The ordered kind writes its keys in the order they are set here; the plain one would sort
    // them.
    nlohmann::ordered_json j;
    j["pool"] = cfg.genefile;
    j["pool_sha256"] = hash;
    j["years_completed"] = at.years;
    j["random_state"] = at.random;
    j["snapshot_base"] = at.snapbase;
    nlohmann::ordered_json set = nlohmann::ordered_json::object();
    for (const optstruct &o : options(own)) {
        if (!o.meaning) break;
        // -csv and -phy say only what is written beside the pool.
        if (o.swi && std::strcmp(o.swi, "res") && std::strcmp(o.swi, "csv") &&
            std::strcmp(o.swi, "phy"))
            set[o.swi] = valueof(cfg, o);
    }
    j["settings"] = set;
    // The pool's name may hold bytes that are no UTF-8; replace substitutes them where the default
    // handler would throw.
    const std::string text =
        j.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    const std::string name = resumename(cfg.genefile);
    savefile *f = savebegin(name.c_str(), &fault);
    if (!f) {
        *why = fault;
        return false;
    }
    // A short write cancels the save, so savecommit is reached only with the whole text written.
    if (std::fwrite(text.data(), 1, text.size(), savestream(f)) != text.size()) {
        savecancel(f);
        *why = std::strerror(errno ? errno : EIO);
        return false;
    }
    if (!savecommit(f, &fault)) {
        *why = fault;
        return false;
    }
    return true;
}

}  // namespace quib
