// The GIF recorder: giflib's encoder writing through a stream of our own
// into a file that replaces the target whole at the end, as the gene pool
// is saved. A whole copy of the last frame makes finding the next change a
// plain scan.
#include "platform/gifwriter.h"

#include <gif_lib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/palette.h"
#include "platform/savefile.h"

namespace quib {
namespace {

const int maxdelay = 65535;  // the field is 16 bits

struct rect {
    int x, y, w, h;
};

}  // namespace

struct gifwriter {
    savefile *save;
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

// The new file beside the target, refused as the gene pool's save refuses
// a target; its stream writes through a buffer of the recorder's own.
bool maketemp(gifwriter *g, const char *name) {
    const char *why = nullptr;
    g->save = savebegin(name, &why);
    if (!g->save) return fail(g, why);
    g->f = savestream(g->save);
    std::setvbuf(g->f, g->buffer, _IOFBF, sizeof g->buffer);
    return true;
}

// Puts the file in place, or removes it after an earlier failure.
bool finish(gifwriter *g) {
    if (g->why) {
        savecancel(g->save);
        return false;
    }
    const char *why = nullptr;
    if (savecommit(g->save, &why)) return true;
    return fail(g, why);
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
        GifColorType colours[16];
        for (int i = 0; i < 16; i++)
            colours[i] = {GifByteType(palette[i] >> 16), GifByteType(palette[i] >> 8 & 0xFF),
                          GifByteType(palette[i] & 0xFF)};
        ColorMapObject *map = GifMakeMapObject(16, colours);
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
