// Reading files back in tests.
#pragma once
#include <string>

namespace quib {

// A whole file, bytes as they are; empty when it can't be read.
std::string slurp(const std::string &path);

}  // namespace quib
