// The GIF recorder: giflib's encoder writing through a stream of our own
// into a temporary file beside the target, renamed over it at the end. A
// whole copy of the last frame makes finding the next change a plain scan.
#include "platform/gifwriter.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/savefile.h"

namespace quib {
namespace {

// The standard 16-colour palette, as the window shows it.
const GifColorType palette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

const int maxdelay = 65535;  // the field is 16 bits

struct rect {
    int x, y, w, h;
};

}  // namespace

struct gifwriter {
    std::string name, temp;
    FILE *f;
    GifFileType *gif;
    const char *why;  // the first failure; every later call repeats it
    int writeerrno;   // why the stream refused bytes, which giflib can't tell
    bool pending;     // a frame waits for its delay to be final
    rect box;         // its rectangle, its pixels are those of last
    long delay;
    uint8_t last[screenheight][screenwidth];
    GifPixelType row[screenwidth];
    char buffer[1 << 16];
};

namespace {

int writeout(GifFileType *gif, const GifByteType *bytes, int n) {
    gifwriter *g = static_cast<gifwriter *>(gif->UserData);
    errno = 0;
    const size_t done = std::fwrite(bytes, 1, size_t(n), g->f);
    if (done != size_t(n) && !g->writeerrno) g->writeerrno = errno ? errno : EIO;
    return int(done);
}

// Keeps the first reason only: later ones are its consequences. A refused
// write says more in the system's words than in giflib's.
bool fail(gifwriter *g, const char *why) {
    if (!g->why) g->why = g->writeerrno ? std::strerror(g->writeerrno) : why;
    return false;
}

bool giffail(gifwriter *g, int code) { return fail(g, GifErrorString(code)); }

bool putframe(gifwriter *g) {
    GraphicsControlBlock gcb = {DISPOSE_DO_NOT, false, int(g->delay), NO_TRANSPARENT_COLOR};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    const rect &b = g->box;
    if (EGifPutExtension(g->gif, GRAPHICS_EXT_FUNC_CODE, sizeof ext, ext) == GIF_ERROR ||
        EGifPutImageDesc(g->gif, b.x, b.y, b.w, b.h, false, nullptr) == GIF_ERROR)
        return giffail(g, g->gif->Error);
    for (int y = b.y; y < b.y + b.h; y++) {
        // giflib masks the line in place, and colour numbers above 15 are
        // shown masked anyway: copy them out masked.
        for (int x = 0; x < b.w; x++) g->row[x] = GifPixelType(g->last[y][b.x + x] & 15);
        if (EGifPutLine(g->gif, g->row, b.w) == GIF_ERROR) return giffail(g, g->gif->Error);
    }
    return true;
}

// The smallest rectangle where a and b differ; w is 0 when they don't.
rect difference(const uint8_t (*a)[screenwidth], const uint8_t (*b)[screenwidth]) {
    int top = 0;
    while (top < screenheight && std::memcmp(a[top], b[top], screenwidth) == 0) top++;
    if (top == screenheight) return {0, 0, 0, 0};
    int bottom = screenheight - 1;
    while (std::memcmp(a[bottom], b[bottom], screenwidth) == 0) bottom--;
    // Each row only needs looking at outside the columns already known.
    int left = screenwidth, right = -1;
    for (int y = top; y <= bottom; y++) {
        const uint8_t *p = a[y], *q = b[y];
        int x = 0;
        while (x < left && p[x] == q[x]) x++;
        left = x;
        x = screenwidth - 1;
        while (x > right && p[x] == q[x]) x--;
        right = x;
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// The rename reaches the disk only with its folder.
void syncfolder(const std::string &name) {
    const size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    if (fsync(fd) != 0) {
    }  // the file is in place either way
    close(fd);
}

// The temporary file beside the target (the one a symbolic link names),
// with the mode the target has or a new file would get.
bool maketemp(gifwriter *g, const char *name) {
    // The rename would replace even a folder's name or a file made
    // read-only, by root too; refuse them as the gene pool's save does.
    struct stat st;
    if (stat(name, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fail(g, std::strerror(EISDIR));
        if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) return fail(g, std::strerror(EACCES));
    }
    if (access(name, F_OK) == 0 && access(name, W_OK) != 0) return fail(g, std::strerror(errno));
    g->name = name;
    char real[PATH_MAX];
    if (lstat(name, &st) == 0 && S_ISLNK(st.st_mode) && realpath(name, real)) g->name = real;
    const size_t slash = g->name.rfind('/');
    g->temp = (slash == std::string::npos ? "" : g->name.substr(0, slash + 1)) + ".quibgif.XXXXXX";
    int fd = mkstemp(&g->temp[0]);
    if (fd < 0) return fail(g, std::strerror(errno));
    if (fchmod(fd, mode_t(replacementmode(g->name.c_str()))) != 0) {
    }  // a recording we could not chmod is still one
    g->f = fdopen(fd, "w");
    if (!g->f) {
        fail(g, std::strerror(errno));
        close(fd);
        unlink(g->temp.c_str());
        return false;
    }
    std::setvbuf(g->f, g->buffer, _IOFBF, sizeof g->buffer);
    return true;
}

// Closes the stream and puts the file in place, or removes it.
bool finish(gifwriter *g) {
    bool ok = !g->why;
    if (ok && (std::fflush(g->f) != 0 || std::ferror(g->f)))
        ok = fail(g, std::strerror(errno ? errno : EIO));
    if (ok && fsync(fileno(g->f)) != 0) ok = fail(g, std::strerror(errno));
    if (std::fclose(g->f) != 0 && ok) ok = fail(g, std::strerror(errno));
    if (ok && std::rename(g->temp.c_str(), g->name.c_str()) != 0)
        ok = fail(g, std::strerror(errno));
    if (ok) {
        syncfolder(g->name);
    } else {
        unlink(g->temp.c_str());
    }
    return ok;
}

}  // namespace

gifwriter *gifopen(const char *name, const char **why) {
    gifwriter *g = new gifwriter();
    if (!maketemp(g, name)) {
        *why = g->why;
        delete g;
        return nullptr;
    }
    int err;
    g->gif = EGifOpen(g, writeout, &err);
    if (!g->gif) {
        giffail(g, err);
    } else {
        EGifSetGifVersion(g->gif, true);  // for the delays and the loop
        ColorMapObject *map = GifMakeMapObject(16, palette);
        static const GifByteType loop[3] = {1, 0, 0};  // sub-block 1: repeat count 0, forever
        if (!map) {
            fail(g, GifErrorString(E_GIF_ERR_NOT_ENOUGH_MEM));
        } else if (EGifPutScreenDesc(g->gif, screenwidth, screenheight, 8, 0, map) == GIF_ERROR ||
                   EGifPutExtensionLeader(g->gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
                   EGifPutExtensionBlock(g->gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
                   EGifPutExtensionBlock(g->gif, sizeof loop, loop) == GIF_ERROR ||
                   EGifPutExtensionTrailer(g->gif) == GIF_ERROR) {
            giffail(g, g->gif->Error);
        }
        GifFreeMapObject(map);  // the screen keeps its own copy
    }
    if (g->why) {
        *why = g->why;
        if (g->gif) EGifCloseFile(g->gif, nullptr);
        finish(g);
        delete g;
        return nullptr;
    }
    return g;
}

bool gifframe(gifwriter *g, const uint8_t (*fb)[screenwidth], int delaycs, const char **why) {
    if (!g->why && (delaycs < 0 || delaycs > maxdelay)) fail(g, "frame delay out of range");
    if (g->why) {
        *why = g->why;
        return false;
    }
    if (!g->pending) {
        std::memcpy(g->last, fb, sizeof g->last);
        g->box = {0, 0, screenwidth, screenheight};
        g->delay = delaycs;
        g->pending = true;
        return true;
    }
    const rect b = difference(fb, g->last);
    if (b.w == 0 && g->delay + delaycs <= maxdelay) {
        g->delay += delaycs;
        return true;
    }
    if (!putframe(g)) {
        *why = g->why;
        return false;
    }
    if (b.w == 0) {
        // The delay no longer fits one frame: one unchanged pixel carries the rest.
        g->box = {0, 0, 1, 1};
    } else {
        for (int y = b.y; y < b.y + b.h; y++) std::memcpy(g->last[y], fb[y], screenwidth);
        g->box = b;
    }
    g->delay = delaycs;
    return true;
}

bool gifclose(gifwriter *g, const char **why) {
    // An animation without a single image is no GIF that viewers open.
    if (!g->why && !g->pending) fail(g, "no frame recorded");
    if (!g->why) putframe(g);
    int err;
    // giflib ignores whether its trailer was written; the stream's error
    // flag, which finish checks, does not.
    if (EGifCloseFile(g->gif, &err) == GIF_ERROR) giffail(g, err);
    const bool ok = finish(g);
    *why = g->why;
    delete g;
    return ok;
}

}  // namespace quib
