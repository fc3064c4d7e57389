// Atomic replacement of a file: a new file beside the old one, flushed to
// disk, then renamed over it. The old file's permissions carry over.
#include "platform/savefile.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct savefile {
    std::string name;
    std::string temp;
    FILE *f;
};

savefile *savebegin(const char *name, const char **why) {
    savefile *s = new savefile{name, std::string(name) + ".XXXXXX", nullptr};
    int fd = mkstemp(&s->temp[0]);
    if (fd < 0) {
        *why = std::strerror(errno);
        delete s;
        return nullptr;
    }
    struct stat st;
    mode_t mode;
    if (stat(name, &st) == 0 && S_ISREG(st.st_mode)) {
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
    delete s;
    return ok;
}
