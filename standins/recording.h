// Test doubles: a display that logs one short line per call, a keyboard
// that answers from a script and a clock that only records. Nothing here
// ends the process: the calls under test hand their failures back.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/run.h"
#include "evolution/report.h"

namespace quib {

// The run the tests drive, its settings and world under the names the
// simulation gives them, and its log.
extern runstate testrun;
extern settings &cfg;
extern worldstate &world;
extern runlog testlog;

extern std::vector<std::string> displaylog;
extern bool recording;  // false: the display calls cost nothing

// Asked on every keyboard test; the default never reports a key. Each
// test is logged as "key?" while recording.
extern std::function<int()> keyscript;

// The test run back to quibtty's defaults with an empty world and a fresh
// random source, log and scripts cleared.
void resetworld();

// Lines of the log that start with prefix.
std::vector<std::string> logged(const std::string &prefix);

// A world of x by y cells, snails d apart, a pool of the given size, with
// every gene 50 and the field full of food.
void buildworld(int x, int y, int d, int pool);

}  // namespace quib
