// Atomic replacement of a file: a new file beside the old one, flushed to
// disk, then renamed over it. The old file's permissions carry over, and a
// symbolic link is followed, so the file it names is the one replaced,
// each link judged again at the rename. Temporary files are locked while
// in use, so leftovers can be told apart.
#include "platform/savefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/filecheck.h"

namespace quib {

struct savefile {
    std::string name;  // the name given, looked at again at the end; empty for a copy aside
    std::string temp;  // the file written
    FILE *f;
};

std::string savetarget(const char *name) {
    const std::string target = truename(name);
    return target.empty() ? name : target;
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

// The name a save replaces, the last after every link, with its folder
// open: what renameat on dir and part replaces, following nothing.
struct lastname {
    std::string path;  // the folder as the links name it, and part
    std::string part;
    int dir = -1;
    struct stat st = {};  // what is at part, not followed; st_mode 0 for nothing yet
    lastname() = default;
    lastname(const lastname &) = delete;
    lastname &operator=(const lastname &) = delete;
    ~lastname() {
        if (dir >= 0) close(dir);
    }
};

// Walks name's links one at a time, each looked at in its own folder and
// judged by linkrule, as the start check judges them: a link planted in a
// shared folder while a run went on is refused, not followed.
static bool findlast(const std::string &name, lastname *at, const char **why) {
    if (name.empty()) {
        *why = std::strerror(ENOENT);
        return false;
    }
    std::string path = name;
    for (int hops = 0; hops <= 40; hops++) {
        const std::string folder = folderof(path);
        if (at->dir >= 0) close(at->dir);
        at->path = path;
        at->part = lastpart(path);
        // O_PATH: a folder that lets files be made in it need not be readable.
        at->dir = open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        // A name that ends in a slash is the folder's own.
        const char *look = at->part.empty() ? "." : at->part.c_str();
        if (at->dir < 0 || fstatat(at->dir, look, &at->st, AT_SYMLINK_NOFOLLOW) != 0) {
            at->st = {};
            if (at->dir >= 0 && errno == ENOENT) return true;
            *why = std::strerror(errno);
            return false;
        }
        if (!S_ISLNK(at->st.st_mode)) return true;
        struct stat dir;
        if (fstat(at->dir, &dir) == 0 && (*why = linkrule(dir, at->st))) return false;
        std::vector<char> to(size_t(at->st.st_size > 0 ? at->st.st_size : PATH_MAX) + 1);
        const ssize_t n = readlinkat(at->dir, look, to.data(), to.size());
        if (n <= 0 || size_t(n) == to.size()) {
            *why = std::strerror(n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        path.assign(to.data(), size_t(n));
        if (path[0] != '/') path = folder + path;
    }
    *why = std::strerror(ELOOP);
    return false;
}

// Why the name at can't be replaced, or null: a folder, or a file that its
// owner (or the permissions) made read-only, or one in a sticky folder
// that neither this user nor the folder's owner owns. The rename would
// replace even a read-only file; refuse it as opening it for writing would.
static const char *refusal(const lastname &at) {
    const struct stat &st = at.st;
    if (!st.st_mode) return nullptr;
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    // A rename would put a file in place of a device or a FIFO.
    if (!S_ISREG(st.st_mode)) return "Not a regular file";
    if (faccessat(at.dir, at.part.c_str(), W_OK, 0) != 0) return std::strerror(errno);
    if (!(st.st_mode & S_IWUSR)) return std::strerror(EACCES);
    // The rename would fail there, however writable the file.
    struct stat dir;
    const uid_t me = geteuid();
    if (me != 0 && st.st_uid != me && fstat(at.dir, &dir) == 0 && (dir.st_mode & S_ISVTX) &&
        dir.st_uid != me)
        return std::strerror(EPERM);
    return nullptr;
}

static bool lookat(const char *name, lastname *at, const char **why) {
    return findlast(name, at, why) && !(*why = refusal(*at));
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
// The six letters or digits mkstemp puts after a temporary file's prefix:
// a lock file's ".1.lock" after the same prefix is no leftover.
static bool tempsuffix(const char *s) {
    int n = 0;
    for (; s[n]; n++)
        if (!std::isalnum(static_cast<unsigned char>(s[n]))) return false;
    return n == 6;
}

static void removeleftovers(const std::string &target) {
    const std::string prefix = tempprefix(target);
    const std::string dir = folderof(target);
    const std::string own = lastpart(prefix);
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    while (struct dirent *e = readdir(d)) {
        if (std::strncmp(e->d_name, own.c_str(), own.size()) != 0 ||
            !tempsuffix(e->d_name + own.size()))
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

// Whether a file can be made beside name: one is made and removed.
static bool probe(const std::string &name, const char **why) {
    std::string temp;
    int fd = maketemp(name, &temp);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    unlink(temp.c_str());
    close(fd);
    return true;
}

bool savecheck(const char *name, const char **why) {
    lastname at;
    return lookat(name, &at, why) && probe(at.path, why);
}

bool foldercheck(const std::string &folder, const char **why) { return probe(folder + "/", why); }

// The inode set aside for the save of target, a file of no name yet.
static struct {
    std::string target;
    int fd = -1;
} reserved;

bool savereserve(const char *name, const char **why) {
    lastname at;
    if (!findlast(name, &at, why)) return false;
    const int fd = openat(at.dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Only a full file system is refused: one without such files gets
        // its inode at the save, and savecheck has judged the folder.
        if (errno != ENOSPC && errno != EDQUOT) return true;
        *why = std::strerror(errno);
        return false;
    }
    if (reserved.fd >= 0) close(reserved.fd);
    reserved.target = at.path;
    reserved.fd = fd;
    return true;
}

// Six letters and digits for a temporary name, as mkstemp would choose.
static std::string randomsuffix() {
    static uint64_t x = uint64_t(getpid()) * 0x9e3779b97f4a7c15u;
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    x = (x ^ uint64_t(t.tv_nsec)) * 6364136223846793005u + 1442695040888963407u;
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (uint64_t v = x >> 16; s.size() < 6; v /= 62) s += chars[v % 62];
    return s;
}

// The set-aside inode as target's temporary file, named as maketemp names
// one and locked before it has a name; -1 when there is none for target
// or it can't be named (then it is let go, for maketemp to use).
static int takereserved(const std::string &target, std::string *temp) {
    if (reserved.fd < 0 || reserved.target != target) return -1;
    const int fd = reserved.fd;
    reserved.fd = -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    }  // where the file system has no locks it goes unlocked, as maketemp's
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int tries = 0; tries < 8; tries++) {
        *temp = tempprefix(target) + randomsuffix();
        // Naming a descriptor needs a privilege, or /proc.
        if (linkat(fd, "", AT_FDCWD, temp->c_str(), AT_EMPTY_PATH) == 0 ||
            linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp->c_str(), AT_SYMLINK_FOLLOW) == 0)
            return fd;
        if (errno != EEXIST) break;
    }
    close(fd);
    return -1;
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

// The mode of a file that replaces st: its own, or what a new file gets.
static unsigned modeof(const struct stat &st) {
    if (S_ISREG(st.st_mode)) return st.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

savefile *savebegin(const char *name, const char **why) {
    lastname at;
    if (!lookat(name, &at, why)) return nullptr;
    removeleftovers(at.path);
    savefile *s = new savefile{name, "", nullptr};
    int fd = takereserved(at.path, &s->temp);
    if (fd < 0) fd = maketemp(at.path, &s->temp);
    if (fd < 0) {
        *why = std::strerror(errno);
        delete s;
        return nullptr;
    }
    if (fchmod(fd, modeof(at.st)) != 0) {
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

// The name is looked at as it is now, not as it was when the save began:
// a link planted since is judged, and renameat replaces the name it finds
// without following whatever stands there by then.
static bool putinplace(const savefile *s, const char **why) {
    lastname at;
    if (!lookat(s->name.c_str(), &at, why)) return false;
    if (renameat(AT_FDCWD, s->temp.c_str(), at.dir, at.part.c_str()) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    // The rename itself reaches the disk only with its folder.
    const int dir = openat(at.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0 && fsync(dir) != 0) {
    }  // the file is in place either way
    if (dir >= 0) close(dir);
    return true;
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
    if (ok && !s->name.empty()) ok = putinplace(s, why);
    if (std::fclose(s->f) != 0 && ok && s->name.empty()) {
        ok = false;
        *why = std::strerror(errno);
    }
    if (!ok) unlink(s->temp.c_str());
    delete s;
    return ok;
}

// A copy that is made whole or not at all: O_EXCL, so that a name already
// taken is never overwritten.
static bool copyfile(const lastname &from, const std::string &to, const char **why) {
    int in = openat(from.dir, from.part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        *why = std::strerror(errno);
        return false;
    }
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modeof(from.st));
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

// The first free one of name.bak, name.bak.1, ... name.bak.999 from
// number *n on; false with why when there is none, kept then the last
// name tried.
static bool nextfree(const char *name, int *n, std::string *kept, const char **why) {
    for (; *n < 1000; ++*n) {
        *kept = std::string(name) + ".bak";
        if (*n) *kept += "." + std::to_string(*n);
        struct stat st;
        if (lstat(kept->c_str(), &st) == 0) continue;
        if (errno != ENOENT) {
            *why = std::strerror(errno);
            return false;
        }
        return true;
    }
    *why = std::strerror(EEXIST);
    return false;
}

bool keepcheck(const char *name, std::string *kept, const char **why) {
    int n = 0;
    return nextfree(name, &n, kept, why) && probe(*kept, why);
}

bool keepold(const char *name, std::string *kept, const char **why) {
    kept->clear();
    lastname from;
    if (!findlast(name, &from, why)) return false;
    if (!from.st.st_mode) return true;  // gone: nothing left to keep
    for (int n = 0; nextfree(name, &n, kept, why); n++) {
        if (linkat(from.dir, from.part.c_str(), AT_FDCWD, kept->c_str(), 0) == 0) {
            syncfolder(*kept);
            return true;
        }
        if (errno == EEXIST) continue;
        if (!copyfile(from, *kept, why)) return false;
        syncfolder(*kept);
        return true;
    }
    return false;
}

void unkeep(const std::string &kept) {
    if (!kept.empty()) unlink(kept.c_str());
}

}  // namespace quib
