// The graphics program's keyboard test: a key pressed in the window, or
// the window closed, counts as a key and goes on counting, as a key left
// unread would. Looking for keys also keeps the window alive and shown.
#include "platform/keyboard.h"
#include "platform/window_sdl.h"
#include <SDL.h>

static bool keywaiting;

// Shift, Alt or the like alone are no key: Alt-Tab to another window must
// not end the run.
static bool modifier(SDL_Keycode k) {
    switch (k) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
    case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
        return true;
    default:
        return false;
    }
}

void windowevents() {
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
            case SDL_WINDOWEVENT_RESTORED: windowexposed(); break;
            default: break;
            }
            break;
        default:
            break;
        }
    }
}

void windowforgetkeys() { keywaiting = false; }

int keyhit() {
    if (windowopen()) {
        windowevents();
        windowshow();
    }
    return keywaiting;
}
