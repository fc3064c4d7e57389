// What a call that could not do its part hands back instead of ending the
// process: the words for the user and where they go, or a shortage of
// memory. The program on top says them and ends with status 1, so that a
// test or another front end can go on after them.
#pragma once
#include <string>
#include <utility>

namespace quib {

struct [[nodiscard]] failure {
    enum kind { none, refused, nomemory };
    kind how = none;
    std::string message;    // refused: printed as it stands, newlines and all
    bool onstdout = false;  // standard output rather than standard error
    bool keytoend = false;  // the message asks for a key, which the program waits for
    explicit operator bool() const { return how != none; }
};

inline failure refusal(std::string message) {
    failure f;
    f.how = failure::refused;
    f.message = std::move(message);
    return f;
}

inline failure nomemory() {
    failure f;
    f.how = failure::nomemory;
    return f;
}

}  // namespace quib
