// The page's window. Drawing only marks the picture changed; the page
// draws the framebuffer at its next animation frame after being told, so
// it is shown at most once a frame, and only as it stands where the program
// handed over: at a keyboard test or a pause. The page's side is
// web/library.js.
#include "platform/window_web.h"

#include <emscripten.h>

#include <cstdint>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/palette.h"

extern "C" {
void quibpageopen();
void quibpageshow();
void quibpageyield();
void quibpageclose();
}

namespace quib {

static bool opened;
static bool keywaiting;  // never taken back, as a key left unread
static bool changed;     // drawn since the page was last told
static double lastyield;
static int countdown;       // keyboard tests until the next look at the clock
static bool framed = true;  // an animation frame came since the drawn year began
static void (*idlebefore)();
// The picture as the canvas takes it: bytes R, G, B, A.
static uint32_t rgba[screenheight][screenwidth];

bool windowkeywaiting() { return keywaiting; }
void windowkey() { keywaiting = true; }

bool windowyear() {
    if (!framed) return false;
    framed = false;
    return true;
}

void windowframe() { framed = true; }

static void tellchanged() {
    if (!changed) return;
    changed = false;
    quibpageshow();
}

// The clock costs more than a keyboard test: it is read every few.
void windowpump() {
    if (!opened || --countdown > 0) return;
    countdown = 8;
    if (emscripten_get_now() - lastyield < windowslicems) return;
    tellchanged();
    quibpageyield();
    lastyield = emscripten_get_now();
}

// A pause starts: the page shows the picture as it is now.
static void idle() { tellchanged(); }

static bool openwindow(const char **) {
    opened = true;
    keywaiting = false;  // a new window starts with no key waiting
    changed = true;
    framed = true;
    lastyield = emscripten_get_now();
    idlebefore = whileidle;
    whileidle = idle;
    quibpageopen();
    return true;
}

static void drawn() { changed = true; }

// The last picture is shown after the window goes.
static void closewindow() {
    if (!opened) return;
    tellchanged();
    whileidle = idlebefore ? idlebefore : consoleflush;
    opened = false;
    quibpageclose();
}

static void noframe() {}

const graphicswindow screenwindow = {openwindow, drawn, closewindow, noframe};

// The framebuffer in the palette's colours, for the canvas.
const uint32_t *windowpicture() {
    uint32_t colours[16];
    for (int i = 0; i < 16; i++) {
        const uint32_t c = palette[i];
        colours[i] = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
    for (int y = 0; y < screenheight; y++)
        for (int x = 0; x < screenwidth; x++) rgba[y][x] = colours[framebuffer[y][x] & 15];
    return &rgba[0][0];
}

}  // namespace quib

extern "C" {

EMSCRIPTEN_KEEPALIVE void quibwebkey() { quib::windowkey(); }
EMSCRIPTEN_KEEPALIVE void quibwebframe() { quib::windowframe(); }
EMSCRIPTEN_KEEPALIVE const uint32_t *quibwebpicture() { return quib::windowpicture(); }

}  // extern "C"
