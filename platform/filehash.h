// The SHA-256 of a file's contents, so that a record can name a file by
// what it held.
#pragma once
#include <string>

namespace quib {

// The file's SHA-256 in lowercase hex; empty, with why, when it can't be
// read whole (why is null when there is no such file).
std::string filesha256(const char *name, const char **why);

}  // namespace quib
