// Atomic replacement of a file: a new file beside the old one, flushed to
// disk, then renamed over it. The old file's permissions carry over, and a
// symbolic link is followed, so the file it names is the one replaced.
// Temporary files are locked while in use, so leftovers can be told apart.
#include "platform/savefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace quib {

struct savefile {
    std::string name;  // the file replaced; empty for a copy aside
    std::string temp;  // the file written
    FILE *f;
};

// The file a save replaces: a link is followed to the file it names.
std::string savetarget(const char *name) {
    struct stat ls;
    char real[PATH_MAX];
    if (lstat(name, &ls) == 0 && S_ISLNK(ls.st_mode) && realpath(name, real)) return real;
    return name;
}

static std::string folderof(const std::string &name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

static std::string lastpart(const std::string &name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string tempprefix(const std::string &target) {
    uint32_t h = 2166136261u;
    for (unsigned char c : lastpart(target)) h = (h ^ c) * 16777619u;
    char s[32];
    std::snprintf(s, sizeof s, ".quibsave.%08x.", unsigned(h));
    return folderof(target) + s;
}

// Why name can't be replaced at all, or null: a folder, or a file that
// its owner (or the permissions) made read-only. The rename would replace
// even a read-only file; refuse it as opening it for writing would.
static const char *refusal(const char *name) {
    if (!*name) return std::strerror(ENOENT);
    struct stat st;
    if (stat(name, &st) != 0) return nullptr;
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    // A rename would put a file in place of a device or a FIFO.
    if (!S_ISREG(st.st_mode)) return "Not a regular file";
    if (access(name, W_OK) != 0) return std::strerror(errno);
    if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) return std::strerror(EACCES);
    return nullptr;
}

// A fresh temporary file for target, locked for as long as it is open.
// Another saver's removal of leftovers may take it between mkstemp and
// flock; then it is made again. Where the file system has no locks the
// file goes unlocked.
static int maketemp(const std::string &target, std::string *temp) {
    for (int tries = 0; tries < 8; tries++) {
        *temp = tempprefix(target) + "XXXXXX";
        int fd = mkstemp(&(*temp)[0]);
        if (fd < 0) return -1;
        struct stat st;
        const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!taken && (fstat(fd, &st) != 0 || st.st_nlink > 0)) return fd;
        if (taken) unlink(temp->c_str());
        close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Removes the temporary files of earlier saves of target that nobody
// holds any more: a saver killed in the middle leaves one behind.
static void removeleftovers(const std::string &target) {
    const std::string prefix = tempprefix(target);
    const std::string dir = folderof(target);
    const std::string own = lastpart(prefix);
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    while (struct dirent *e = readdir(d)) {
        if (std::strncmp(e->d_name, own.c_str(), own.size()) != 0 ||
            std::strlen(e->d_name) != own.size() + 6)
            continue;
        const std::string path = dir + e->d_name;
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, now;
        // Locked means a live saver; the name must still be this file.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            lstat(path.c_str(), &now) == 0 && now.st_ino == held.st_ino &&
            now.st_dev == held.st_dev)
            unlink(path.c_str());
        close(fd);
    }
    closedir(d);
}

bool savecheck(const char *name, const char **why) {
    if ((*why = refusal(name))) return false;
    std::string temp;
    int fd = maketemp(savetarget(name), &temp);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    unlink(temp.c_str());
    close(fd);
    return true;
}

static savefile *streamfor(savefile *s, int fd, const char **why) {
    s->f = fdopen(fd, "w");
    if (s->f) return s;
    *why = std::strerror(errno);
    close(fd);
    unlink(s->temp.c_str());
    delete s;
    return nullptr;
}

unsigned replacementmode(const char *target) {
    struct stat st;
    if (stat(target, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

savefile *savebegin(const char *name, const char **why) {
    if ((*why = refusal(name))) return nullptr;
    const std::string target = savetarget(name);
    removeleftovers(target);
    savefile *s = new savefile{target, "", nullptr};
    int fd = maketemp(target, &s->temp);
    if (fd < 0) {
        *why = std::strerror(errno);
        delete s;
        return nullptr;
    }
    if (fchmod(fd, replacementmode(target.c_str())) != 0) {
    }  // a file we could not chmod is still better than none
    return streamfor(s, fd, why);
}

savefile *saveaside(const char *name, const std::string &folder, std::string *where,
                    const char **why) {
    const std::string dir = folder.back() == '/' ? folder : folder + "/";
    // A long name is cut, so that the copy's name stays within the limit.
    std::string own = lastpart(name).substr(0, 64);
    if (own.empty()) own = "pool";
    savefile *s = new savefile{"", dir + "quib-" + own + "-XXXXXX", nullptr};
    int fd = mkstemp(&s->temp[0]);
    if (fd < 0) {
        *why = std::strerror(errno);
        *where = folder;
        delete s;
        return nullptr;
    }
    *where = s->temp;
    return streamfor(s, fd, why);
}

std::vector<std::string> asidefolders() {
    std::vector<std::string> folders;
    const char *const tried[] = {std::getenv("TMPDIR"), "/tmp", std::getenv("HOME")};
    for (const char *f : tried) {
        if (!f || !*f) continue;
        std::string d = f;
        while (d.size() > 1 && d.back() == '/') d.pop_back();
        bool seen = false;
        for (const std::string &e : folders) seen = seen || e == d;
        if (!seen) folders.push_back(d);
    }
    return folders;
}

FILE *savestream(savefile *s) { return s->f; }

// The rename itself reaches the disk only with its folder.
static void syncfolder(const std::string &name) {
    const std::string dir = folderof(name);
    int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    if (fsync(fd) != 0) {
    }  // the file is in place either way
    close(fd);
}

void savecancel(savefile *s) {
    std::fclose(s->f);
    unlink(s->temp.c_str());
    delete s;
}

bool savecommit(savefile *s, const char **why) {
    errno = 0;
    bool ok = std::fflush(s->f) == 0 && !std::ferror(s->f);
    if (!ok) *why = std::strerror(errno ? errno : EIO);
    if (ok && fsync(fileno(s->f)) != 0) {
        ok = false;
        *why = std::strerror(errno);
    }
    // Renamed while still open and locked, so no other saver takes it
    // for a leftover in between.
    if (ok && !s->name.empty() && std::rename(s->temp.c_str(), s->name.c_str()) != 0) {
        ok = false;
        *why = std::strerror(errno);
    }
    if (std::fclose(s->f) != 0 && ok && s->name.empty()) {
        ok = false;
        *why = std::strerror(errno);
    }
    if (!ok) unlink(s->temp.c_str());
    if (ok && !s->name.empty()) syncfolder(s->name);
    delete s;
    return ok;
}

// A copy that is made whole or not at all: O_EXCL, so that a name already
// taken is never overwritten.
static bool copyfile(const std::string &from, const std::string &to, const char **why) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *why = std::strerror(errno);
        return false;
    }
    int out =
        open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacementmode(from.c_str()));
    if (out < 0) {
        *why = std::strerror(errno);
        close(in);
        return false;
    }
    char buf[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0 || write(out, buf, size_t(n)) != n) {
            ok = false;
            break;
        }
    }
    if (ok && fsync(out) != 0) ok = false;
    if (close(out) != 0) ok = false;
    if (!ok) {
        *why = std::strerror(errno ? errno : EIO);
        unlink(to.c_str());
    }
    close(in);
    return ok;
}

bool keepold(const char *name, std::string *kept, const char **why) {
    const std::string from = savetarget(name);
    for (int n = 0; n < 1000; n++) {
        *kept = std::string(name) + ".bak";
        if (n) *kept += "." + std::to_string(n);
        struct stat st;
        if (lstat(kept->c_str(), &st) == 0) continue;
        if (errno != ENOENT) {
            *why = std::strerror(errno);
            return false;
        }
        if (link(from.c_str(), kept->c_str()) == 0) {
            syncfolder(*kept);
            return true;
        }
        if (errno == EEXIST) continue;
        if (!copyfile(from, *kept, why)) return false;
        syncfolder(*kept);
        return true;
    }
    *why = std::strerror(EEXIST);
    return false;
}

}  // namespace quib
