// Replacing a file whole: the new contents go to a fresh file beside the
// old one, which is renamed over it only when every write succeeded, so
// a crash, a full disk or a kill never leaves a truncated file.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace quib {

struct savefile;

// Whether name could be replaced: no link on the way that linkrule
// refuses, not a folder, not read-only, not another user's in a sticky
// folder, and a temporary file can be made beside it (one is made and
// removed). False with the reason in why.
bool savecheck(const char *name, const char **why);
// Whether a file can be made in folder: one is made there and removed.
bool foldercheck(const std::string &folder, const char **why);
// Sets aside now, for the first savebegin of name, the inode of its new
// file (a file of no name yet, gone with the process), so that what the
// run's start takes of the file system leaves the save its file. False
// with why when the file system is full; true, holding nothing, where no
// such file can be made.
bool savereserve(const char *name, const char **why);

// The file a save of name replaces: links are followed to the file they
// name, made there when the last leads nowhere yet.
std::string savetarget(const char *name);
// ".quibsave.HHHHHHHH." in target's folder, HHHHHHHH the FNV-1a hash of
// its own name: short, whatever the name's length, and tied to that file.
std::string tempprefix(const std::string &target);

// Keeps what name holds now as the first free name.bak, name.bak.1, ...
// name.bak.999 (a hard link where the file system has them, else a copy),
// beside name even when it is a link, before a save replaces it. False
// with why; kept is the name it got, empty when name holds nothing any
// more.
bool keepold(const char *name, std::string *kept, const char **why);
// Whether keepold could keep name now: a free name and a folder that
// takes a file. False with why, kept the name that can't be had.
bool keepcheck(const char *name, std::string *kept, const char **why);
// Removes what keepold kept, for a save that then failed: the old file is
// still in place.
void unkeep(const std::string &kept);

// A stream to write the new contents to; null (with the reason in why)
// when name is refused as savecheck refuses it, or no temporary file can
// be had (the one savereserve set aside is used first). The file is named
// .quibsave.HHHHHHHH.XXXXXX beside the file (HHHHHHHH the FNV-1a hash of
// the file's own name, in hex) and held locked with flock while in use;
// leftovers of earlier saves of the same file that nobody holds are
// removed first.
savefile *savebegin(const char *name, const char **why);
// A fresh file quib-NAME-XXXXXX in folder, never one that is there
// already, for a copy when name itself can't be saved. where is the copy's
// name, or the folder when none could be made.
savefile *saveaside(const char *name, const std::string &folder, std::string *where,
                    const char **why);
// Where such copies go, in the order to try them: $TMPDIR, /tmp and the
// home folder, each once.
std::vector<std::string> asidefolders();
FILE *savestream(savefile *f);
// Gives up: the new file is removed and the old one stays. Frees f.
void savecancel(savefile *f);
// Closes and puts the file in place; on failure the old file stays, the
// new one is removed and why says what went wrong. Frees f either way.
// The name is looked at again first, as savebegin looked at it.
bool savecommit(savefile *f, const char **why);

}  // namespace quib
