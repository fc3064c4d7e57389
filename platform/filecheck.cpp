// The checks made before a file is touched. A device or a FIFO at a file's
// name would be replaced by a save, or block the open, so only regular
// files are opened; and a link in a shared folder is followed only when
// its owner could have meant it, as the kernel's protected_symlinks rule
// has it.
#include "platform/filecheck.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace quib {

static const char notregular[] = "Not a regular file";

static std::string folderof(const char *name) {
    const char *slash = std::strrchr(name, '/');
    if (!slash) return ".";
    if (slash == name) return "/";
    return std::string(name, size_t(slash - name));
}

const char *linkrule(const struct stat &folder, const struct stat &link) {
    if ((folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) && link.st_uid != geteuid() &&
        link.st_uid != folder.st_uid)
        return "Refusing a link owned by another user";
    return nullptr;
}

// Moves at one link on: to what the link at it names, read from it.
static bool followlink(std::string *at, const struct stat &link) {
    std::vector<char> to(size_t(link.st_size > 0 ? link.st_size : PATH_MAX) + 1);
    const ssize_t n = readlink(at->c_str(), to.data(), to.size());
    if (n < 0) return false;
    if (size_t(n) == to.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    const std::string target(to.data(), size_t(n));
    *at = target[0] == '/' ? target : folderof(at->c_str()) + "/" + target;
    return true;
}

// Every link on the way is judged, not only the name's own: the save
// judges each one it passes, and what it refuses is refused here first.
const char *targetcheck(const char *name) {
    std::string at = name;
    for (int hops = 0;; hops++) {
        struct stat ls;
        if (lstat(at.c_str(), &ls) != 0) return errno == ENOENT ? nullptr : std::strerror(errno);
        if (!S_ISLNK(ls.st_mode))
            return S_ISREG(ls.st_mode) || S_ISDIR(ls.st_mode) ? nullptr : notregular;
        if (hops == 40) return std::strerror(ELOOP);
        struct stat dir;
        if (stat(folderof(at.c_str()).c_str(), &dir) == 0)
            if (const char *why = linkrule(dir, ls)) return why;
        if (!followlink(&at, ls)) return std::strerror(errno);
    }
}

// Links are followed one at a time, not by realpath, so that one whose
// file is not there yet still names where that file will be.
std::string lastlink(const char *name) {
    std::string at = name;
    if (at.empty()) {
        errno = ENOENT;
        return {};
    }
    for (int hops = 0;; hops++) {
        struct stat ls;
        if (lstat(at.c_str(), &ls) != 0) {
            if (errno != ENOENT) return {};
            break;
        }
        if (!S_ISLNK(ls.st_mode)) break;
        if (hops == 40) {
            errno = ELOOP;
            return {};
        }
        if (!followlink(&at, ls)) return {};
    }
    return at;
}

std::string truename(const char *name) {
    const std::string at = lastlink(name);
    if (at.empty()) return {};
    const size_t slash = at.rfind('/');
    const std::string last = slash == std::string::npos ? at : at.substr(slash + 1);
    char real[PATH_MAX];
    // A folder's own name (".", "..", or one ending in a slash) is all folder.
    if (last.empty() || last == "." || last == "..") return realpath(at.c_str(), real) ? real : "";
    if (!realpath(folderof(at.c_str()).c_str(), real)) return {};
    const std::string dir = real;
    return (dir == "/" ? "" : dir) + "/" + last;
}

// Opened without blocking, then checked, then made blocking again: a FIFO
// would otherwise wait in open for a writer that never comes.
static int openchecked(const char *name, int flags, const char **why) {
    int fd = open(name, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        *why = std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : notregular;
        close(fd);
        errno = 0;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

static FILE *streamof(int fd, const char *mode, const char **why) {
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, mode);
    if (!f) {
        *why = std::strerror(errno);
        close(fd);
    }
    return f;
}

FILE *openregular(const char *name, const char **why) {
    return streamof(openchecked(name, O_RDONLY, why), "r", why);
}

void appended(FILE *&f, int &error) {
    errno = 0;
    if (std::fflush(f) == 0 && !std::ferror(f)) return;
    error = errno ? errno : EIO;
    std::fclose(f);
    f = nullptr;
}

FILE *appendregular(const char *name, bool *unfinished, const char **why) {
    int fd = openchecked(name, O_RDWR | O_APPEND | O_CREAT, why);
    // A log its owner may only append to is still a log.
    if (fd < 0 && errno == EACCES) fd = openchecked(name, O_WRONLY | O_APPEND | O_CREAT, why);
    if (fd < 0) return nullptr;
    *unfinished = false;
    struct stat st;
    char last;
    if (fstat(fd, &st) == 0 && st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) == 1)
        *unfinished = last != '\n';
    return streamof(fd, "a", why);
}

bool missing(const char *name) {
    struct stat st;
    return stat(name, &st) != 0 && errno == ENOENT;
}

bool isregular(const char *name) {
    struct stat st;
    return stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

const char *makefolder(const char *name) {
    struct stat st;
    if (stat(name, &st) == 0) return S_ISDIR(st.st_mode) ? nullptr : std::strerror(ENOTDIR);
    if (errno != ENOENT || mkdir(name, 0777) != 0) return std::strerror(errno);
    return nullptr;
}

bool foldernames(const char *folder, std::vector<std::string> *names, const char **why) {
    DIR *d = opendir(folder);
    if (!d) {
        *why = std::strerror(errno);
        return false;
    }
    names->clear();
    while (const dirent *e = readdir(d)) names->push_back(e->d_name);
    closedir(d);
    return true;
}

void removeregular(const char *name) {
    struct stat st;
    if (lstat(name, &st) == 0 && S_ISREG(st.st_mode)) unlink(name);
}

void removeempty(const char *name) { rmdir(name); }

}  // namespace quib
