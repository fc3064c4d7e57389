// The SDL window of the graphics program: the framebuffer, scaled by a
// whole factor and turned into the 16-colour palette. It is shown at the
// start of every pause, when uncovered, at the end, and else at most 60
// times a second: showing costs far more than a year of drawing.
#include "platform/window_sdl.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/palette.h"

namespace quib {

static SDL_Window *window;
static SDL_Renderer *renderer;
static SDL_Texture *texture;
static uint32_t pixels[screenheight][screenwidth];
static bool keywaiting;     // a key or the close button, never taken back
static bool changed;        // the framebuffer has news the window hasn't shown
static bool exposed;        // the window needs its picture again
static uint64_t lastshown;  // by windowclock
static int countdown;       // drawing calls until the next look at the clock
static long shows;
static void (*idlebefore)();
static char why[256];

int windowscale(int w, int h) {
    int f = 1;
    while (screenwidth * (f + 1) <= w && screenheight * (f + 1) <= h) f++;
    return f;
}

uint64_t (*windowclock)() = SDL_GetTicks64;

bool windowopen() { return window != nullptr; }
bool windowkeywaiting() { return keywaiting; }
long windowshows() { return shows; }

static void show() {
    if (changed) {
        for (int y = 0; y < screenheight; y++)
            for (int x = 0; x < screenwidth; x++)
                pixels[y][x] = 0xFF000000u | palette[framebuffer[y][x] & 15];
        SDL_UpdateTexture(texture, nullptr, pixels, sizeof pixels[0]);
    }
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    changed = exposed = false;
    lastshown = windowclock();
    shows++;
}

static bool due() { return windowclock() - lastshown >= framems; }

static void windowexposed() { exposed = true; }

static void windowhide() {
    if (window) SDL_HideWindow(window);
}

// Shift, Alt or the like alone are no key: Alt-Tab to another window must
// not end the run.
static bool modifier(SDL_Keycode k) {
    switch (k) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_MODE:
        case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK:
            return true;
        default:
            return false;
    }
}

static void windowevents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_KEYDOWN:
                if (!modifier(e.key.keysym.sym)) keywaiting = true;
                break;
            case SDL_QUIT:
                keywaiting = true;
                windowhide();
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        keywaiting = true;
                        windowhide();
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESTORED:
                        windowexposed();
                        break;
                    default:
                        break;
                }
                break;
            default:
                break;
        }
    }
}

void windowpump() {
    windowevents();
    if (exposed || (changed && due())) show();
}

// Between keyboard tests the drawing goes on for as long as the program
// computes; a look at the clock every few calls keeps the window showing
// it and answering all the same.
static void drawn() {
    changed = true;
    if (--countdown > 0) return;
    countdown = 64;
    if (!window || !due()) return;
    windowevents();
    show();
}

// Pauses call this first and then every few milliseconds: the picture as
// it stands at the pause's start is shown (the score table, a day of -sle),
// and the window can be moved and uncovered while the pause lasts.
static void idle() {
    windowevents();
    if (changed || exposed) show();
}

static bool fail(const char *what, const char **reason) {
    std::snprintf(why, sizeof why, "%s", what);
    *reason = why;
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_Quit();
    return false;
}

// SDL falls back to drivers that show nothing when there is no display; a
// window nobody can see would run forever. They are used only when asked
// for by name (SDL_VIDEODRIVER).
static bool startvideo(const char **reason) {
    const char *asked = std::getenv("SDL_VIDEODRIVER");
    if (asked && *asked) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        return fail(SDL_GetError(), reason);
    }
    char first[256] = "";
    for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
        const char *name = SDL_GetVideoDriver(i);
        if (!std::strcmp(name, "offscreen") || !std::strcmp(name, "dummy") ||
            !std::strcmp(name, "evdev"))
            continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
        const bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (ok) return true;
        if (!*first) std::snprintf(first, sizeof first, "%s", SDL_GetError());
    }
    return fail(*first ? first : "No available video device", reason);
}

static bool openwindow(const char **reason) {
    // The program's own handlers turn SIGINT and SIGTERM into a clean stop.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (!startvideo(reason)) return false;
    int f = 1;
    SDL_Rect desk = {0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &desk) == 0) f = windowscale(desk.w, desk.h);
    window = SDL_CreateWindow("quibgfx", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              screenwidth * f, screenheight * f, SDL_WINDOW_RESIZABLE);
    if (!window) return fail(SDL_GetError(), reason);
    // With the frame known, the window and its frame must fit together.
    int top, left, bottom, right;
    if (f > 1 && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
        int g = windowscale(desk.w - left - right, desk.h - top - bottom);
        if (g < f) SDL_SetWindowSize(window, screenwidth * g, screenheight * g);
    }
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return fail(SDL_GetError(), reason);
    // Whole factors only, so every pixel stays square when the window is
    // resized; the rest is black.
    SDL_RenderSetLogicalSize(renderer, screenwidth, screenheight);
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                screenwidth, screenheight);
    if (!texture) return fail(SDL_GetError(), reason);
    keywaiting = false;  // a new window starts with no key waiting
    changed = true;
    countdown = 0;
    shows = 0;
    idlebefore = whileidle;
    whileidle = idle;
    show();
    return true;
}

// The last picture is shown before the window goes.
static void closewindow() {
    if (!window) return;
    if (changed) show();
    whileidle = idlebefore ? idlebefore : consoleflush;
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_Quit();
}

// The window shows itself at every keyboard test.
static void noframe() {}

const graphicswindow screenwindow = {openwindow, drawn, closewindow, noframe};

}  // namespace quib
