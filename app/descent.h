// NAME.phylogeny.csv beside quibrun's pool with -phy: the line of descent,
// a taxon for every member in every year, whose ancestor is the member of
// the year before that it was bred from. Replaced whole at the save.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/types.h"

namespace quib {

struct runstate;
struct savefile;

inline std::string descentname(const char *genefile) {
    return std::string(genefile) + ".phylogeny.csv";
}

// One taxon of the living pool's ancestry: its ancestor's id (-1 for a
// root), its score in its year and the taxa kept that descend from it.
struct taxon {
    int64_t ancestor = -1;
    count score = 0;
    int32_t children = 0;
};

// A run's line of descent. A taxon's id is its year times the pool's size
// plus its slot, so that ids are the same however the run was cut.
struct descent {
    std::string name;
    int keep = 0;  // 1: the living pool's ancestors, 2: every taxon
    int32_t members = 0;
    count year = 0;                  // the living taxa's, the pool's years completed
    std::vector<int64_t> ancestors;  // the living taxa's, by slot
    std::map<int64_t, taxon> tree;   // with keep 1: every taxon kept, the living among them
    // With keep 2 the new file, open from the start: a year's taxa are
    // written as they are replaced, the living at the save.
    savefile *out = nullptr;
    int error = 0;  // the first write to it that failed, 0 while none has
};

// The line of descent of a pool at year, whose members are its roots; a
// resumed run goes on from the file's, which must end at year. Empty when
// it starts, else the message as printed: the file's refusal as
// "NAME: reason", or what kept it from being read or begun.
std::string descentopen(descent &d, const char *genefile, int keep, int32_t members, count year,
                        bool resumed);
// The year just completed: its members' scores and, from its ranking in
// run.world.genescore, the slot each member of the next was bred from.
void descentyear(descent &d, const runstate &run);
// What the new file holds so far written out, before the pool is saved:
// one that can't take it goes, leaving the disk to the pool.
void descentflush(descent &d);
// Replaces the file with the line of descent as it stands. False with why.
bool descentsave(descent &d, std::string *why);
// Gives up a begun file: the old one stays.
void descentdrop(descent &d);

}  // namespace quib
