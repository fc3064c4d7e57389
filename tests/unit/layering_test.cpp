// The folders are layers: each may include only the folders below it, no
// module (a header and its source) may reach itself through includes, and
// the simulation and displays reach the system only through platform/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace quib {
namespace {

namespace fs = std::filesystem;

// Who may include whom, bottom to top. Tests, benchmarks and fuzz targets
// sit above everything and are not held to it.
const std::map<std::string, std::set<std::string>> allowed = {
    {"platform", {"platform"}},
    {"core", {"core", "platform"}},
    {"evolution", {"evolution", "core", "platform"}},
    {"cli", {"cli", "core", "platform"}},
    {"display", {"display", "core", "platform"}},
    {"standins", {"standins", "display", "evolution", "cli", "core", "platform"}},
    {"app", {"app", "plot", "display", "evolution", "cli", "core", "platform"}},
    {"python", {"python", "app", "plot", "display", "evolution", "cli", "core", "platform"}},
    {"plot", {"plot"}},
};

struct include {
    std::string from;  // "core/round.cpp"
    std::string to;    // "core/world.h"
    int line;
};

std::vector<include> projectincludes() {
    const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<include> found;
    for (const auto &[dir, _] : allowed)
        for (const auto &e : fs::directory_iterator(fs::path(QUIB_SOURCE_DIR) / dir)) {
            if (!e.is_regular_file()) continue;
            const std::string name = dir + "/" + e.path().filename().string();
            std::ifstream f(e.path());
            std::string text;
            std::smatch m;
            for (int n = 1; std::getline(f, text); n++)
                if (std::regex_search(text, m, quoted)) found.push_back({name, m[1], n});
        }
    return found;
}

std::string folder(const std::string &path) { return path.substr(0, path.find('/')); }
std::string module(const std::string &path) { return path.substr(0, path.rfind('.')); }

TEST(Layering, FoldersIncludeOnlyTheLayersBelow) {
    const std::vector<include> all = projectincludes();
    ASSERT_GT(all.size(), 50u) << "source folders not found under " << QUIB_SOURCE_DIR;
    for (const include &i : all) {
        const std::string to = folder(i.to);
        EXPECT_TRUE(allowed.at(folder(i.from)).count(to))
            << i.from << ":" << i.line << " includes " << i.to;
        EXPECT_TRUE(fs::exists(fs::path(QUIB_SOURCE_DIR) / i.to)) << i.from << ":" << i.line;
    }
}

// A module's includes as a graph; a walk that meets a module still on its
// own path has found a loop.
TEST(Layering, NoIncludeLoopBetweenModules) {
    std::map<std::string, std::set<std::string>> uses;
    for (const include &i : projectincludes())
        if (module(i.from) != module(i.to)) uses[module(i.from)].insert(module(i.to));
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::vector<std::string> loops;
    std::function<void(const std::string &)> walk = [&](const std::string &m) {
        state[m] = 1;
        path.push_back(m);
        for (const std::string &n : uses[m]) {
            if (state[n] == 1) {
                std::string loop;
                for (auto p = std::find(path.begin(), path.end(), n); p != path.end(); ++p)
                    loop += *p + " -> ";
                loops.push_back(loop + n);
            } else if (state[n] == 0) {
                walk(n);
            }
        }
        path.pop_back();
        state[m] = 2;
    };
    for (const auto &[m, _] : uses)
        if (state[m] == 0) walk(m);
    for (const std::string &l : loops) ADD_FAILURE() << "include loop: " << l;
}

// A file's includes of system or library headers: <name.h> or <dir/name>;
// the standard C++ library's headers have neither. The compiler's own
// vector intrinsics (<...intrin.h>) are no system.
void expectnosystemheader(const fs::path &path) {
    const std::regex systemheader(R"(^\s*#\s*include\s*<[^>]*(\.h|/)[^>]*>)");
    const std::regex intrinsics(R"(^\s*#\s*include\s*<[a-z]*intrin\.h>)");
    std::ifstream f(path);
    ASSERT_TRUE(f) << path;
    std::string line;
    for (int n = 1; std::getline(f, line); n++)
        EXPECT_FALSE(std::regex_search(line, systemheader) && !std::regex_search(line, intrinsics))
            << path << ":" << n << ": " << line;
}

TEST(Layering, SimulationCodeIncludesNoSystemHeader) {
    int files = 0;
    for (const char *dir : {"core", "evolution", "cli", "display"}) {
        for (const auto &entry : fs::directory_iterator(fs::path(QUIB_SOURCE_DIR) / dir)) {
            expectnosystemheader(entry.path());
            files++;
        }
    }
    EXPECT_GT(files, 10) << "source folders not found under " << QUIB_SOURCE_DIR;
}

// The driver makes, lists and removes files through platform/ as well.
TEST(Layering, TheDriverIncludesNoSystemHeader) {
    expectnosystemheader(fs::path(QUIB_SOURCE_DIR) / "app/driver.cpp");
}

}  // namespace
}  // namespace quib
