// Reading files back in tests.
#include "support/files.h"

#include <fstream>
#include <sstream>

namespace quib {

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace quib
