// The SDL window and its keyboard test on SDL's headless driver: keys and
// the close button count and stay counted, modifiers alone don't, the
// picture reaches the window in the palette's colours, at most once a frame
// unless a pause, an exposure or the end asks for it, pauses keep the
// window answering, and a video driver that can't start gives its reason.
// The window's clock is a fake that only the tests move.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/window_sdl.h"

namespace quib {

namespace {

TEST(WindowScale, LargestWholeFactorThatFits) {
    struct Case {
        int w, h, f;
    } cases[] = {
        {1280, 1024, 2}, {1920, 1080, 2}, {1920, 1200, 2}, {2560, 1440, 3}, {3840, 2160, 4},
        {1279, 1024, 1}, {1280, 959, 1},  {640, 480, 1},   {320, 200, 1},   {0, 0, 1},
    };
    for (const Case &c : cases) EXPECT_EQ(windowscale(c.w, c.h), c.f) << c.w << "x" << c.h;
}

uint64_t faketime = 1000;
uint64_t fakeclock() { return faketime; }

bool openheadless() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    windowclock = fakeclock;
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, ".");
    return graphresult() == 0;
}

struct WindowTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(openheadless()); }
    void TearDown() override { closegraph(); }
};

void push(Uint32 type, Uint8 windowevent = 0, SDL_Keycode key = 0) {
    SDL_Event e = {};
    e.type = type;
    e.window.event = windowevent;
    if (type == SDL_KEYDOWN) e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

// The one window there is; ids grow with every window the tests open.
SDL_Window *shownwindow() {
    for (Uint32 id = 1; id < 1000; id++)
        if (SDL_Window *w = SDL_GetWindowFromID(id); w && SDL_GetRenderer(w)) return w;
    return nullptr;
}

int queued() { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT); }

TEST_F(WindowTest, KeyInTheWindowCountsAndStaysUnread) {
    EXPECT_EQ(keyhit(), 0);
    push(SDL_KEYDOWN, 0, SDLK_SPACE);
    EXPECT_EQ(keyhit(), 1);
    EXPECT_EQ(keyhit(), 1);
    closegraph();
    ASSERT_TRUE(openheadless());
    EXPECT_EQ(keyhit(), 0) << "a new window starts with no key";
}

TEST_F(WindowTest, ModifiersAloneAreNoKey) {
    for (SDL_Keycode k : {SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LCTRL, SDLK_RCTRL, SDLK_LALT, SDLK_RALT,
                          SDLK_LGUI, SDLK_RGUI, SDLK_CAPSLOCK}) {
        push(SDL_KEYDOWN, 0, k);
        EXPECT_EQ(keyhit(), 0) << SDL_GetKeyName(k);
    }
    push(SDL_KEYDOWN, 0, SDLK_q);
    EXPECT_EQ(keyhit(), 1);
}

TEST(WindowClose, ClosingCountsAsAKey) {
    struct Case {
        const char *what;
        Uint32 type;
        Uint8 event;
    } cases[] = {
        {"close button", SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE},
        {"quit", SDL_QUIT, 0},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(openheadless());
        push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED);
        EXPECT_EQ(keyhit(), 0) << c.what;
        push(c.type, c.event);
        EXPECT_EQ(keyhit(), 1) << c.what;
        EXPECT_EQ(keyhit(), 1) << c.what;
        EXPECT_TRUE(SDL_GetWindowFlags(shownwindow()) & SDL_WINDOW_HIDDEN)
            << c.what << ": gone at once";
        closegraph();
    }
}

TEST_F(WindowTest, PausesTakeTheWindowsEvents) {
    EXPECT_NE(whileidle, consoleflush);
    EXPECT_EQ(keyhit(), 0);  // takes what the window's start queued
    push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED);
    push(SDL_KEYDOWN, 0, SDLK_a);
    ASSERT_EQ(queued(), 2);
    pausems(40);
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(keyhit(), 1);  // noted during the pause, still waiting
    closegraph();
    EXPECT_EQ(whileidle, consoleflush);
}

Uint32 shownat(int x, int y) {
    SDL_Window *w = shownwindow();
    Uint32 p = 0;
    SDL_Rect r = {x, y, 1, 1};
    if (w) SDL_RenderReadPixels(SDL_GetRenderer(w), &r, SDL_PIXELFORMAT_ARGB8888, &p, 4);
    return p & 0xFFFFFF;
}

const Uint32 palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void colourbars() {
    for (int c = 0; c < 16; c++) {
        setfillstyle(1, c);
        bar(c * 40, 100, c * 40 + 39, 139);
    }
}

TEST_F(WindowTest, KeyboardTestShowsThePictureOnceAFrameHasPassed) {
    keyhit();  // the window's start
    const long start = windowshows();
    colourbars();
    for (int i = 0; i < 100; i++) keyhit();
    EXPECT_EQ(windowshows(), start) << "no frame's time since the last showing";
    EXPECT_EQ(shownat(20 + 40 * 12, 120), 0u) << "the old picture still shown";
    faketime += framems - 1;
    keyhit();
    EXPECT_EQ(windowshows(), start);
    faketime += 1;
    keyhit();
    EXPECT_EQ(windowshows(), start + 1);
    for (int c = 0; c < 16; c++) EXPECT_EQ(shownat(c * 40 + 20, 120), palette[c]) << "colour " << c;
    faketime += 10 * framems;
    keyhit();
    EXPECT_EQ(windowshows(), start + 1) << "nothing new to show";
}

TEST_F(WindowTest, LongDrawingIsShownWithoutAKeyboardTest) {
    keyhit();
    const long start = windowshows();
    setfillstyle(1, 12);
    bar(0, 0, 9, 9);
    for (int i = 0; i < 200; i++) putpixel(600, 400, 3);
    EXPECT_EQ(windowshows(), start) << "within a frame";
    faketime += framems;  // busy elsewhere, no keyboard test
    for (int i = 0; i < 200; i++) putpixel(600, 400, 3);
    EXPECT_EQ(windowshows(), start + 1);
    EXPECT_EQ(shownat(5, 5), 0xFF5555u);
}

// The clock stands still: only the pause, the exposure and the end show.
TEST_F(WindowTest, PausesExposuresAndTheEndShowAtOnce) {
    keyhit();
    const long start = windowshows();
    colourbars();
    pausems(0);
    EXPECT_EQ(windowshows(), start + 1) << "the picture at the pause's start";
    for (int c = 0; c < 16; c++) EXPECT_EQ(shownat(c * 40 + 20, 120), palette[c]) << "colour " << c;
    pausems(40);
    EXPECT_EQ(windowshows(), start + 1) << "nothing new during the pause";
    push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED);
    keyhit();
    EXPECT_EQ(windowshows(), start + 2) << "uncovered";
    putpixel(0, 0, 1);
    closegraph();
    EXPECT_EQ(windowshows(), start + 3) << "the last picture";
}

TEST(WindowStart, DriverThatCannotStartGivesSdlsReason) {
    setenv("SDL_VIDEODRIVER", "nosuchdriver", 1);
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, ".");
    const int code = graphresult();
    ASSERT_NE(code, 0);
    EXPECT_NE(std::string(grapherrormsg(code)).find("nosuchdriver"), std::string::npos)
        << grapherrormsg(code);
    EXPECT_EQ(whileidle, consoleflush);
    ASSERT_TRUE(openheadless()) << "a failed start leaves nothing behind";
    closegraph();
}

// Without a display SDL would open a window nobody sees and run forever.
TEST(WindowStart, HeadlessDriversOnlyWhenAskedFor) {
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, ".");
    const int code = graphresult();
    if (code == 0) {
        const std::string name = SDL_GetCurrentVideoDriver();
        EXPECT_TRUE(name != "offscreen" && name != "dummy" && name != "evdev") << name;
        closegraph();
    } else {
        EXPECT_STRNE(grapherrormsg(code), "");
    }
}

}  // namespace

}  // namespace quib
