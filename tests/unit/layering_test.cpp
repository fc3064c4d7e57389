// The simulation and the displays reach the system only through platform/:
// no system or library header may be included from them.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

TEST(Layering, SimulationCodeIncludesNoSystemHeader) {
    namespace fs = std::filesystem;
    // <name.h> or <dir/name> is a system or library header; the standard
    // C++ library's headers have neither.
    const std::regex systemheader(R"(^\s*#\s*include\s*<[^>]*(\.h|/)[^>]*>)");
    int files = 0;
    for (const char *dir : {"core", "evolution", "cli", "display"}) {
        for (const auto &entry : fs::directory_iterator(fs::path(QUIB_SOURCE_DIR) / dir)) {
            std::ifstream f(entry.path());
            std::string line;
            for (int n = 1; std::getline(f, line); n++)
                EXPECT_FALSE(std::regex_search(line, systemheader)) << entry.path() << ":" << n << ": " << line;
            files++;
        }
    }
    EXPECT_GT(files, 10) << "source folders not found under " << QUIB_SOURCE_DIR;
}

}  // namespace
