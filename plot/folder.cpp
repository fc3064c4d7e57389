// Listing a sweep's run folders and a pool's snapshots with POSIX calls.
#include "plot/folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>

namespace quib::plot {

namespace {

bool isfile(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// "year" and a count of years that fits: year0, year120, not year or year01.
bool snapshotname(const std::string &n, long long &year) {
    if (n.size() < 5 || n.size() > 4 + 15 || n.compare(0, 4, "year") != 0) return false;
    if (n[4] == '0' && n.size() > 5) return false;
    year = 0;
    for (std::size_t i = 4; i < n.size(); i++) {
        if (n[i] < '0' || n[i] > '9') return false;
        year = year * 10 + (n[i] - '0');
    }
    return true;
}

}  // namespace

bool isfolder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string inside(const std::string &dir, const std::string &name) {
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::vector<snapshot> snapshotsin(const std::string &dir) {
    std::vector<snapshot> found;
    long long year;
    for (const std::string &n : entries(dir))
        if (snapshotname(n, year) && isfile(inside(dir, n)))
            found.push_back({year, inside(dir, n)});
    std::sort(found.begin(), found.end(),
              [](const snapshot &a, const snapshot &b) { return a.year < b.year; });
    return found;
}

bool sweepin(const std::string &dir, std::vector<sweeprun> &runs) {
    runs.clear();
    std::ifstream list(inside(dir, "runs"));
    if (list) {
        std::string name;
        while (std::getline(list, name))
            if (!name.empty()) {
                std::string log = inside(inside(dir, name), "pool.log");
                runs.push_back({name, log, isfile(log)});
            }
        return true;
    }
    for (const std::string &n : entries(dir)) {
        std::string log = inside(inside(dir, n), "pool.log");
        if (isfile(log)) runs.push_back({n, log, true});
    }
    return !runs.empty();
}

std::string picturename(const std::string &path, const std::string &suffix) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const std::size_t slash = p.rfind('/');
    const std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
    if (last == "." || last == "..") {
        char real[PATH_MAX];
        if (realpath(p.c_str(), real) && std::string(real) != "/") p = real;
    }
    return p + suffix;
}

}  // namespace quib::plot
