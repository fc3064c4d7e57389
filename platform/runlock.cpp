// The locks of the files a run writes: a flock on a lock file beside each,
// that names the file's whole last part after links, so that a hash two
// names share, a file planted at the lock's name or a run of another user
// neither joins two files' runs, nor harms what is there, nor is shut out.
#include "platform/runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/filecheck.h"
#include "platform/savefile.h"

namespace quib {

namespace {

// Lock files of other files met before a free name; hashes of 32 bits
// seldom meet even twice in one folder.
const int chainlength = 16;

struct hold {
    std::string name;  // as the run gave it
    std::string last;  // its last name part after links, and its folder:
    dev_t folderdev = 0;
    ino_t folderino = 0;
    std::string path;  // the lock file; empty when the file went unlocked
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    bool live = true;
};

std::vector<hold> holds;

// What a lock file has taken for a look at it or for a try. One made on a
// full disk holds no name: it is the lock of any file whose name has its
// hash, as when the hash alone named the lock.
enum class found { none, ours, anyname, other, fault };
enum class got { held, busy, again, nolocks, fault };

bool sameinode(const struct stat &a, const struct stat &b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

std::string chainname(const std::string &prefix, int i) {
    return prefix + (i ? std::to_string(i) + "." : std::string()) + "lock";
}

void lockfailed(lockfault *fault, const std::string &path, const char *why) {
    fault->lockfile = path;
    fault->why = why;
}

void inuse(lockfault *fault, long pid) {
    fault->lockfile.clear();
    fault->why = "In use by another run";
    if (pid > 0) fault->why += " (process " + std::to_string(pid) + ")";
}

bool nolocks(int err) { return err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS; }

// A read lock beside the flock, which tells nobody who holds it, so that
// F_GETLK can name the holder. It needs only read access too.
void marklock(int fd) {
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fcntl(fd, F_SETLK, &fl);
}

// The process that marked fd's file: its id, 0 when it is in another PID
// namespace, -1 when none has (yet).
long holderof(int fd) {
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return -1;
    return long(fl.l_pid);
}

// One of this run's own lock files, for another file: opened and closed
// again, it would lose the fcntl mark.
bool heldhere(const struct stat &st) {
    for (const hold &h : holds)
        if (h.live && h.fd >= 0 && h.dev == st.st_dev && h.ino == st.st_ino) return true;
    return false;
}

// What is at path: nothing, a lock file of the file key names or of any
// (opened read-only in fd), some other file, or a fault. Only a regular
// file is opened, so that nothing else at the name is woken by an open.
found look(const std::string &path, const std::string &key, int *fd, lockfault *fault) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return found::none;
        lockfailed(fault, path, std::strerror(errno));
        return found::fault;
    }
    if (S_ISDIR(st.st_mode)) {
        lockfailed(fault, path, std::strerror(EISDIR));
        return found::fault;
    }
    if (!S_ISREG(st.st_mode)) {
        lockfailed(fault, path, "Not a regular file");
        return found::fault;
    }
    if (heldhere(st)) return found::other;
    const int f = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (f < 0) {
        if (errno == ENOENT) return found::none;
        lockfailed(fault, path, std::strerror(errno));
        return found::fault;
    }
    std::string head(key.size(), '\0');
    if (fstat(f, &st) == 0 && S_ISREG(st.st_mode)) {
        const found what =
            st.st_size == 0 ? found::anyname
            : pread(f, &head[0], head.size(), 0) == ssize_t(head.size()) && head == key
                ? found::ours
                : found::other;
        if (what != found::other) {
            *fd = f;
            return what;
        }
    }
    close(f);
    return found::other;
}

// The process id after the file's name, for a person who wonders whose
// lock it is.
std::string pidline() { return std::to_string(long(getpid())) + "\n"; }

// Takes the lock file of ours at path, opened as fd. The process id is
// written after the name (pidat bytes in, 0 for none) and only into a file
// of this user's that has no other name.
got takeover(const std::string &path, int fd, size_t pidat, int *held, lockfault *fault) {
    // Writable where it may be: NFS grants a flock only so.
    const int w = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st, ws;
    if (fstat(fd, &st) != 0) st = {};
    if (w >= 0 && fstat(w, &ws) == 0 && sameinode(st, ws)) {
        close(fd);
        fd = w;
    } else if (w >= 0) {
        close(w);
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        const long pid = err == EWOULDBLOCK ? holderof(fd) : -1;
        close(fd);
        if (err == EWOULDBLOCK) {
            if (pid < 0) return got::again;  // marked a moment later, or a sweep's look
            inuse(fault, pid);
            return got::busy;
        }
        if (nolocks(err)) return got::nolocks;
        lockfailed(fault, path, std::strerror(err));
        return got::fault;
    }
    // Removed by the run that held it while this one waited: made anew.
    struct stat now;
    if (lstat(path.c_str(), &now) != 0 || !sameinode(now, st)) {
        close(fd);
        return got::again;
    }
    marklock(fd);
    if (pidat && fd == w && st.st_uid == geteuid() && st.st_nlink == 1) {
        const std::string pid = pidline();
        if (pwrite(fd, pid.data(), pid.size(), off_t(pidat)) == ssize_t(pid.size()) &&
            ftruncate(fd, off_t(pidat + pid.size())) == 0) {
        }
    }
    *held = fd;
    return got::held;
}

// Makes the lock file at path whole, locked and marked under a name of a
// save's temporary file, then links it into place: a name taken meanwhile
// makes the link fail, so no lock file is ever replaced.
got makelock(const std::string &prefix, const std::string &path, const std::string &key, int *held,
             lockfault *fault) {
    std::string temp = prefix + "XXXXXX";
    const int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) {
        lockfailed(fault, path, std::strerror(errno));
        return got::fault;
    }
    int err = 0;
    got outcome = got::fault;
    struct stat st;
    // The sweep of a save's leftovers may take a fresh file before the
    // flock: it is removed, and made again.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        err = errno;
        outcome = err == EWOULDBLOCK ? got::again : nolocks(err) ? got::nolocks : got::fault;
    } else if (fstat(fd, &st) != 0 || st.st_nlink == 0) {
        close(fd);
        return got::again;
    } else {
        marklock(fd);
        const std::string text = key + "\n" + pidline();
        // Where the disk is full, a lock of no name (empty) still holds.
        if (write(fd, text.data(), text.size()) != ssize_t(text.size()) && ftruncate(fd, 0) != 0) {
            err = errno;
        } else {
            fchmod(fd, 0644);  // a flock needs only read access: any user may take it
            if (link(temp.c_str(), path.c_str()) == 0) {
                unlink(temp.c_str());
                *held = fd;
                return got::held;
            }
            err = errno;
            // A folder with no hard links (or a page's memory) goes unlocked.
            outcome = err == EEXIST ? got::again
                      : err == EPERM || err == EMLINK || err == EOPNOTSUPP || err == ENOSYS
                          ? got::nolocks
                          : got::fault;
        }
    }
    unlink(temp.c_str());
    close(fd);
    if (outcome == got::fault) lockfailed(fault, path, std::strerror(err));
    return outcome;
}

// Another run's live lock file of the same file elsewhere in the chain:
// two runs that both found no lock file of theirs may each have made one
// in a different free place. Whichever looks after the other's link sees
// it, so at least one of the two gives way.
bool twin(const std::string &prefix, int mine, const std::string &key, lockfault *fault) {
    lockfault ignored;
    for (int i = 0; i < chainlength; i++) {
        int fd = -1;
        if (i == mine) continue;
        const found f = look(chainname(prefix, i), key, &fd, &ignored);
        if (f != found::ours && f != found::anyname) continue;
        const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        const long pid = taken ? holderof(fd) : -1;
        close(fd);
        if (taken) {
            inuse(fault, pid);
            return true;
        }
    }
    return false;
}

// Removed while still held, so that a run that opened it just before sees
// a name that no longer leads to its file, and looks again; and only if
// the name still leads to it.
void release(hold &h) {
    if (!h.live) return;
    h.live = false;
    if (h.fd < 0) return;
    struct stat now;
    if (lstat(h.path.c_str(), &now) == 0 && now.st_dev == h.dev && now.st_ino == h.ino)
        unlink(h.path.c_str());
    close(h.fd);
    h.fd = -1;
}

void releaseall() {
    for (hold &h : holds) release(h);
}

int keep(const char *name, const std::string &last, const struct stat &folder,
         const std::string &path, int fd) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(releaseall);
    }
    // A slot let go is used again: a run's snapshots take one each.
    size_t slot = 0;
    while (slot < holds.size() && (holds[slot].live || holds[slot].fd >= 0)) slot++;
    if (slot == holds.size()) holds.emplace_back();
    hold &h = holds[slot];
    h = hold();
    h.name = name;
    h.last = last;
    h.folderdev = folder.st_dev;
    h.folderino = folder.st_ino;
    h.path = path;
    h.fd = fd;
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0) {
        h.dev = st.st_dev;
        h.ino = st.st_ino;
    }
    return int(slot);
}

// A moment for a holder between its flock and its mark.
void waitabit() {
    const struct timespec ms = {0, 1000000};
    nanosleep(&ms, nullptr);
}

}  // namespace

int runlock(const char *name, lockfault *fault) {
    // The file is its folder and its whole last part there, however its
    // folder is reached.
    const std::string file = lastlink(name);
    const size_t slash = file.rfind('/');
    const std::string last = file.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    struct stat dir;
    fault->lockfile.clear();
    if (file.empty() || stat(folder.c_str(), &dir) != 0) {
        fault->why = std::strerror(errno);
        return -1;
    }
    if (last.empty() || last == "." || last == "..") {
        fault->why = std::strerror(EISDIR);
        return -1;
    }
    for (const hold &h : holds)
        if (h.live && h.last == last && h.folderdev == dir.st_dev && h.folderino == dir.st_ino) {
            fault->why = "Same file as " + h.name;
            return -1;
        }
    const std::string prefix = tempprefix(file);
    // Ended as no name can end.
    const std::string key = last + '\0';
    for (int tries = 0; tries < 50; tries++) {
        int at = -1, gap = -1, fd = -1;
        bool named = false;
        for (int i = 0; i < chainlength && at < 0; i++) {
            const found f = look(chainname(prefix, i), key, &fd, fault);
            switch (f) {
                case found::fault:
                    return -1;
                case found::ours:
                case found::anyname:
                    at = i;
                    named = f == found::ours;
                    break;
                case found::none:
                    if (gap < 0) gap = i;
                    break;
                case found::other:
                    break;
            }
        }
        if (at < 0 && gap < 0) {
            lockfailed(fault, chainname(prefix, 0), std::strerror(EEXIST));
            return -1;
        }
        const int mine = at >= 0 ? at : gap;
        const std::string path = chainname(prefix, mine);
        int held = -1;
        switch (at >= 0 ? takeover(path, fd, named ? key.size() + 1 : 0, &held, fault)
                        : makelock(prefix, path, key, &held, fault)) {
            case got::held:
                break;
            case got::again:
                waitabit();
                continue;
            case got::nolocks:
                return keep(name, last, dir, "", -1);
            case got::busy:
            case got::fault:
                return -1;
        }
        const int lock = keep(name, last, dir, path, held);
        if (twin(prefix, mine, key, fault)) {
            release(holds[size_t(lock)]);
            return -1;
        }
        return lock;
    }
    inuse(fault, 0);
    return -1;
}

void letgo(int lock) {
    if (lock >= 0 && size_t(lock) < holds.size()) release(holds[size_t(lock)]);
}

}  // namespace quib
