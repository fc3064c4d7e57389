// What a folder given to quibplot holds: a sweep's run folders, each with
// its run log pool.log, or a pool's snapshots, gene pool files named yearK
// after the K years completed.
#pragma once
#include <string>
#include <vector>

namespace quib::plot {

bool isfolder(const std::string &path);

// dir/name, with no slash doubled.
std::string inside(const std::string &dir, const std::string &name);

struct snapshot {
    long long year;
    std::string path;
};

// The files yearK in dir, by K; empty if there are none or dir can't be read.
std::vector<snapshot> snapshotsin(const std::string &dir);

struct sweeprun {
    std::string name, log;  // the run folder's name, and its pool.log
    bool haslog;
};

// The runs of the sweep in dir: those that its file runs lists, in order,
// or without it every sub-folder holding a pool.log, by name. False when
// dir has neither.
bool sweepin(const std::string &dir, std::vector<sweeprun> &runs);

// The name for a picture of path beside it: a folder "." or "x/.." by the
// name it has in its parent.
std::string picturename(const std::string &path, const std::string &suffix);

}  // namespace quib::plot
