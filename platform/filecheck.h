// Looking at a file before a program writes or reads it: what it is, who
// planted a link to it, and opening it without blocking when it is no
// regular file; and the few calls a program makes on names and folders.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

struct stat;

namespace quib {

// Why a program must not write name, or null. Only looks, so it never
// blocks: a name too long for the system, a link on the way that
// linkrule refuses, or, after links, something that is neither a regular
// file nor a folder (a device, a FIFO, a socket). Folders are left to the
// open or the save, which say so in their words.
const char *targetcheck(const char *name);

// Why a link must not be followed, or null: it is in a shared folder
// (sticky and world-writable, like /tmp) and neither this user nor the
// folder's owner made it. folder and link as stat and lstat give them.
const char *linkrule(const struct stat &folder, const struct stat &link);

// The file name stands for, after every link, as a whole name from the
// root: its folder canonical, its last part what a save would make when
// the last link leads nowhere yet. Two names of one file give one answer,
// so it can name the file's lock. Empty, with errno, when the folder
// can't be found or the links loop.
std::string truename(const char *name);
// The name links lead to as they lead there, relative ones from their
// own folder: truename before its folder is made whole, so it still
// serves where the folder has no name from the root (a working folder
// hidden since by a mount). Empty, with errno, when the links loop.
std::string lastlink(const char *name);

// Opens name for reading, or for appending (made when missing), only if
// it is a regular file, without blocking on anything else. Null with why.
// For appending, unfinished tells whether the file ends inside a line.
FILE *openregular(const char *name, const char **why);
FILE *appendregular(const char *name, bool *unfinished, const char **why);
// Flushes what was appended to f; at the first failure closes it, sets f
// to null and keeps the reason in error, so that a line cut by a full disk
// stays cut rather than be followed by lines with a gap before them.
void appended(FILE *&f, int &error);

// Whether nothing is at name, not even a link.
bool missing(const char *name);
// Whether name is a regular file, after links.
bool isregular(const char *name);
// The folder at name, made when nothing is there; null, or why it can't be
// had (something else is there, or it can't be made).
const char *makefolder(const char *name);
// The names in folder, "." and ".." among them; false with why when the
// folder can't be read.
bool foldernames(const char *folder, std::vector<std::string> *names, const char **why);
// Removes name when it is a regular file itself, not a link to one.
void removeregular(const char *name);
// Removes the folder at name when it is empty.
void removeempty(const char *name);

}  // namespace quib
