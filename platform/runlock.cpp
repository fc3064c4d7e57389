// The run's lock on its pool: an fcntl lock on a file of its own beside
// the pool, taken once at the start and let go at the exit.
#include "platform/runlock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/savefile.h"

namespace quib {

// The lock's file, and the descriptor that holds it, for the exit.
static std::string lockpath;
static int lockfd = -1;

// Removed while still held, so that a run that opened it just before sees
// a name that no longer leads to its file, and tries again.
static void unlock() {
    if (lockfd < 0) return;
    unlink(lockpath.c_str());
    close(lockfd);
    lockfd = -1;
}

bool runlock(const char *name, long *holder, const char **why) {
    *holder = 0;
    const std::string path = tempprefix(savetarget(name)) + "lock";
    for (int tries = 0; tries < 20; tries++) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            *why = std::strerror(errno);
            return false;
        }
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (fcntl(fd, F_SETLK, &fl) != 0) {
            const int err = errno;
            if (err == EAGAIN || err == EACCES) {
                struct flock other = {};
                other.l_type = F_WRLCK;
                other.l_whence = SEEK_SET;
                const bool held = fcntl(fd, F_GETLK, &other) == 0 && other.l_type != F_UNLCK;
                close(fd);
                if (held) {
                    *holder = other.l_pid;
                    return false;
                }
                continue;  // let go in between: try again
            }
            close(fd);
            if (err == ENOLCK || err == EOPNOTSUPP) return true;
            *why = std::strerror(err);
            return false;
        }
        struct stat held, now;
        if (fstat(fd, &held) == 0 && lstat(path.c_str(), &now) == 0 && now.st_ino == held.st_ino &&
            now.st_dev == held.st_dev) {
            // For a person who wonders whose lock it is.
            char pid[24];
            const int n = std::snprintf(pid, sizeof pid, "%ld\n", long(getpid()));
            if (ftruncate(fd, 0) == 0 && pwrite(fd, pid, size_t(n), 0) == n) {
            }
            lockpath = path;
            lockfd = fd;
            std::atexit(unlock);
            return true;
        }
        close(fd);  // removed by the run that held it: the next open makes it anew
    }
    *why = std::strerror(EAGAIN);
    return false;
}

}  // namespace quib
