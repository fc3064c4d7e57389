// Atomic replacement of a file: a new file beside the old one, flushed to
// disk, then renamed over it. The old file's permissions carry over, and a
// symbolic link is followed, so the file it names is the one replaced.
#include "platform/savefile.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quib {

struct savefile {
    std::string name;
    std::string temp;
    FILE *f;
};

savefile *savebegin(const char *name, const char **why) {
    // The rename would replace even a file made read-only; refuse it as
    // opening that file for writing would.
    if (access(name, F_OK) == 0 && access(name, W_OK) != 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    std::string target = name;
    struct stat ls;
    char real[PATH_MAX];
    if (lstat(name, &ls) == 0 && S_ISLNK(ls.st_mode) && realpath(name, real)) target = real;
    // A short hidden name beside the target: the target's own name plus a
    // suffix could pass the file system's limit on name length.
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    savefile *s = new savefile{target, dir + ".quibsave.XXXXXX", nullptr};
    int fd = mkstemp(&s->temp[0]);
    if (fd < 0) {
        *why = std::strerror(errno);
        delete s;
        return nullptr;
    }
    struct stat st;
    mode_t mode;
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0) {}   // a file we could not chmod is still better than none
    s->f = fdopen(fd, "w");
    if (!s->f) {
        *why = std::strerror(errno);
        close(fd);
        unlink(s->temp.c_str());
        delete s;
        return nullptr;
    }
    return s;
}

FILE *savestream(savefile *s) { return s->f; }

// The rename itself reaches the disk only with its folder.
static void syncfolder(const std::string &name) {
    const size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    if (fsync(fd) != 0) {}   // the file is in place either way
    close(fd);
}

bool savecommit(savefile *s, const char **why) {
    bool ok = std::fflush(s->f) == 0 && !std::ferror(s->f);
    if (!ok) *why = std::strerror(errno ? errno : EIO);
    if (ok && fsync(fileno(s->f)) != 0) {
        ok = false;
        *why = std::strerror(errno);
    }
    if (std::fclose(s->f) != 0 && ok) {
        ok = false;
        *why = std::strerror(errno);
    }
    if (ok && std::rename(s->temp.c_str(), s->name.c_str()) != 0) {
        ok = false;
        *why = std::strerror(errno);
    }
    if (!ok) unlink(s->temp.c_str());
    if (ok) syncfolder(s->name);
    delete s;
    return ok;
}

}  // namespace quib
