// The graphics display on a 640 by 480 framebuffer: the window's size and
// its test, the layout of title and score panel, cells and snails by
// element size, the eight sprites, and the ways out.
#include "core/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/profile.h"
#include "cli/options.h"
#include "core/brain.h"
#include "core/movetab.h"
#include "core/random.h"
#include "core/round.h"
#include "core/settings.h"
#include "core/world.h"
#include "display/graphics.h"
#include "evolution/year.h"
#include "platform/graphics.h"
#include "standins/gfxfakes.h"

namespace quib {

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

struct DisplayTest : ::testing::Test {
    void SetUp() override { resetgfx(profile.defaults, profile.look); }
    void TearDown() override { closegraph(); }
};

struct box {
    int x1 = 9999, y1 = 9999, x2 = -1, y2 = -1;
    bool empty() const { return x2 < 0; }
};

// Where colour c shows within the region.
box where(uint8_t c, int x1, int y1, int x2, int y2) {
    box b;
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++)
            if (framebuffer[y][x] == c) {
                b.x1 = std::min(b.x1, x);
                b.y1 = std::min(b.y1, y);
                b.x2 = std::max(b.x2, x);
                b.y2 = std::max(b.y2, y);
            }
    return b;
}

long countcolour(uint8_t c) {
    long n = 0;
    for (auto &row : framebuffer)
        for (uint8_t p : row) n += p == c;
    return n;
}

// The region as it would look with only this text drawn on black.
bool showsonly(const char *text, int x, int y, int x1, int y1, int x2, int y2) {
    static uint8_t saved[screenheight][screenwidth];
    std::memcpy(saved, framebuffer, sizeof saved);
    std::memset(framebuffer, 0, sizeof framebuffer);
    outtextxy(x, y, text);
    bool same = true;
    for (int r = y1; r <= y2; r++)
        for (int c = x1; c <= x2; c++) same = same && saved[r][c] == framebuffer[r][c];
    std::memcpy(framebuffer, saved, sizeof saved);
    return same;
}

TEST_F(DisplayTest, DefaultWindowOnTheScreen) {
    ASSERT_FALSE(fieldinit(testrun));
    EXPECT_EQ(testrun.screen.get()->COLS, 639);
    EXPECT_EQ(testrun.screen.get()->LINES, 479);
    EXPECT_EQ(cfg.scrxdimen, 79);  // 639 / 8: the largest coordinate is divided
    EXPECT_EQ(cfg.scrydimen, 58);
    // The default field is larger: its last column and two rows are unseen.
    fieldclear(testrun);
    EXPECT_EQ(countcolour(2), 632L * 464);
    const box green = where(2, 0, 0, 639, 479);
    EXPECT_EQ(green.x2, 631);
    EXPECT_EQ(green.y2, 463);
}

TEST_F(DisplayTest, TitleLineAndDayCounter) {
    ASSERT_FALSE(fieldinit(testrun));
    fieldclear(testrun);
    world.year = 12;
    fieldtitles(testrun);
    const box title = where(15, 0, 0, 420, 479);
    EXPECT_EQ(title.y1, 470);
    EXPECT_LE(title.y2, 477);
    EXPECT_EQ(title.x1, 1);
    EXPECT_TRUE(showsonly("Year: 12   Month: 0   Offset: 0", 1, 470, 0, 464, 420, 479));
    const box label = where(15, 421, 0, 639, 479);
    EXPECT_EQ(label.x1, 426);
    EXPECT_EQ(label.y1, 470);
    EXPECT_EQ(testrun.screen.get()->daypos, 466);
    EXPECT_TRUE(showsonly("Day:", 426, 470, 421, 464, 639, 479));

    fielddayupdate(testrun);
    EXPECT_TRUE(showsonly("Day: 0", 426, 470, 421, 464, 639, 479));
    // Numbers only grow within a round; each wipes the one before.
    world.day = 290;
    fielddayupdate(testrun);
    world.day = 300;
    fielddayupdate(testrun);
    EXPECT_TRUE(showsonly("Day: 300", 426, 470, 421, 464, 639, 479));
}

TEST_F(DisplayTest, ScorePanelOfFortyEightLines) {
    ASSERT_FALSE(fieldinit(testrun));
    statbegin(testrun);
    for (int i = 0; i < 48; i++) statprint(testrun, "H");
    EXPECT_EQ(testrun.screen.get()->staty, 432);
    for (int i = 0; i < 48; i++) EXPECT_EQ(framebuffer[9 * i][213], 15) << "line " << i;
    const box lines = where(15, 0, 0, 639, 479);
    EXPECT_EQ(lines.x1, 213);
    EXPECT_EQ(lines.y1, 0);
    EXPECT_EQ(lines.y2, 423 + 6);  // H has no descender
    stattotal(testrun, "Average");
    EXPECT_TRUE(showsonly("Average", 213, 446, 213, 433, 639, 469));
}

TEST_F(DisplayTest, FullPanelPutsTheAverageJustAboveTheTitle) {
    ASSERT_FALSE(fieldinit(testrun));
    fieldtitles(testrun);
    statbegin(testrun);
    for (int i = 0; i < 60; i++) statprint(testrun, "H");
    EXPECT_EQ(testrun.screen.get()->staty, 468);  // 52 lines, from 0 to 459
    EXPECT_EQ(framebuffer[459][213], 15);
    stattotal(testrun, "Average score is 77  (12%)  ");
    // The 52nd line gives way; the 51st and the title stay.
    EXPECT_TRUE(showsonly("Average score is 77  (12%)  ", 213, 461, 213, 459, 639, 469));
    EXPECT_EQ(framebuffer[450][213], 15);
    EXPECT_EQ(where(15, 0, 465, 212, 479).y1, 470);
}

TEST_F(DisplayTest, PanelShortOfFullKeepsEveryLine) {
    ASSERT_FALSE(fieldinit(testrun));
    statbegin(testrun);
    for (int i = 0; i < 51; i++) statprint(testrun, "H");
    stattotal(testrun, "Average");
    EXPECT_EQ(framebuffer[450][213], 15);
    EXPECT_TRUE(showsonly("Average", 213, 461, 213, 458, 639, 469));
}

TEST_F(DisplayTest, SizeTestAgainstTheScreen) {
    struct Case {
        int sx, sy, el;
        const char *fail;
        int wantx, wanty;
    } cases[] = {
        {-1, -1, 8, nullptr, 79, 58},
        {79, 58, 8, nullptr, 79, 58},
        {-1, -1, 20, nullptr, 31, 23},
        {-1, -1, 1, nullptr, 639, 469},
        {100, -1, 8, "The terminal must at least be 800x474!!\n(It is now 640x480.)\n", 0, 0},
        {80, -1, 8, "The terminal must at least be 640x474!!\n(It is now 640x480.)\n", 0, 0},
        {-1, 59, 8, "The terminal must at least be 632x482!!\n(It is now 640x480.)\n", 0, 0},
        {32, -1, 20, "The terminal must at least be 640x470!!\n(It is now 640x480.)\n", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "sx " << c.sx << " sy " << c.sy << " el " << c.el);
        resetgfx(profile.defaults, profile.look);
        cfg.scrxdimen = setting(c.sx);
        cfg.scrydimen = setting(c.sy);
        cfg.blokje = setting(c.el);
        CaptureStderr();
        const failure f = fieldinit(testrun);
        EXPECT_EQ(GetCapturedStderr(), "");  // the program says it
        if (c.fail) {
            EXPECT_EQ(f.how, failure::refused);
            EXPECT_EQ(f.message, c.fail);
            EXPECT_FALSE(f.onstdout);
            EXPECT_FALSE(f.keytoend);
            // Closed before the program's words.
            const std::vector<std::string> want = {"open", "close", "gotoxy 1 24", "flush"};
            EXPECT_EQ(calls, want);
            EXPECT_EQ(testrun.screen.get()->images[0], nullptr);
        } else {
            EXPECT_FALSE(f) << f.message;
            EXPECT_EQ(cfg.scrxdimen, c.wantx);
            EXPECT_EQ(cfg.scrydimen, c.wanty);
            // The sprites are built at every element size; the strip is gone.
            for (void *i : testrun.screen.get()->images) EXPECT_NE(i, nullptr);
            EXPECT_EQ(countcolour(0), long(screenwidth) * screenheight);
        }
    }
}

// The reason and the prompt for the program to print on standard output;
// the program, not the display, waits for the key.
TEST_F(DisplayTest, NoScreenGivesTheReasonAndAsksForAKey) {
    windowrefusal = "x11 not available";
    CaptureStdout();
    const failure f = fieldinit(testrun);
    std::fflush(stdout);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(f.how, failure::refused);
    EXPECT_EQ(f.message, "Graphics error: x11 not available  (bgi path=.)\nPress any key to halt:");
    EXPECT_TRUE(f.onstdout);
    EXPECT_TRUE(f.keytoend);
    const std::vector<std::string> want = {"open"};  // nothing to close
    EXPECT_EQ(calls, want);
}

// quibgfx's words for a shortage come after the display is closed; the
// driver then ends the run.
TEST_F(DisplayTest, OutOfMemoryClosesTheScreenFirst) {
    ASSERT_FALSE(fieldinit(testrun));
    calls.clear();
    CaptureStdout();
    profile.outofmemory(testrun);
    std::fflush(stdout);
    EXPECT_EQ(GetCapturedStdout(), "Out of memory!\n");
    const std::vector<std::string> want = {"close", "gotoxy 1 24", "flush"};
    EXPECT_EQ(calls, want);
}

// Sprite i, picture pixel (c, r) -> sprite pixel, as the design gives it.
struct turn {
    int sprite;
    bool diagonal;
    std::function<std::pair<int, int>(int, int)> place;
};
const turn turns[] = {
    {0, false, [](int c, int r) { return std::make_pair(c, r); }},
    {1, true, [](int c, int r) { return std::make_pair(c, r); }},
    {2, false, [](int c, int r) { return std::make_pair(7 - r, c); }},
    {3, true, [](int c, int r) { return std::make_pair(c, 7 - r); }},
    {4, false, [](int c, int r) { return std::make_pair(c, 7 - r); }},
    {5, true, [](int c, int r) { return std::make_pair(r, c); }},
    {6, false, [](int c, int r) { return std::make_pair(r, c); }},
    {7, true, [](int c, int r) { return std::make_pair(r, 7 - c); }},
};

int colourof(char ch) { return ch == 'h' ? 7 : ch == 'o' ? 15 : ch == 's' ? 14 : 0; }

TEST_F(DisplayTest, EightSpritesTurnedAndMirroredFromTwoPictures) {
    ASSERT_FALSE(fieldinit(testrun));
    for (const turn &t : turns) {
        SCOPED_TRACE(::testing::Message() << "sprite " << t.sprite);
        cleardevice();
        putimage(100, 100, testrun.screen.get()->images[t.sprite], COPY_PUT);
        for (int c = 0; c < 8; c++)
            for (int r = 0; r < 8; r++) {
                const auto p = t.place(c, r);
                EXPECT_EQ(framebuffer[100 + p.second][100 + p.first],
                          colourof(plaatjes[r][(t.diagonal ? 9 : 0) + c]))
                    << "picture pixel " << c << "," << r;
            }
    }
}

// Independent of the table: the eyes (white) sit on the side the step goes.
TEST_F(DisplayTest, SnailLooksTheWayItSteps) {
    ASSERT_FALSE(fieldinit(testrun));
    for (int h = 0; h < 8; h++) {
        cleardevice();
        quibupd(testrun, 10, 10, int16_t(h));
        double sx = 0, sy = 0;
        int n = 0;
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 8; c++)
                if (framebuffer[80 + r][80 + c] == 15) {
                    sx += c - 3.5;
                    sy += r - 3.5;
                    n++;
                }
        ASSERT_EQ(n, 2) << "heading " << h;
        auto sign = [](double v) { return v > 0.5 ? 1 : v < -0.5 ? -1 : 0; };
        EXPECT_EQ(sign(sx / n), movetab[h].dx) << "heading " << h;
        EXPECT_EQ(sign(sy / n), movetab[h].dy) << "heading " << h;
    }
    // A step right shows sprite 2, a step up sprite 0.
    const int16_t right = 4, up = 2;
    for (auto hs : {std::make_pair(right, 2), std::make_pair(up, 0)}) {
        cleardevice();
        quibupd(testrun, 0, 0, hs.first);
        std::vector<uint8_t> shown(imagesize(0, 0, 7, 7));
        getimage(0, 0, 7, 7, shown.data());
        EXPECT_EQ(std::memcmp(shown.data(), testrun.screen.get()->images[hs.second], shown.size()),
                  0)
            << "heading " << hs.first;
    }
}

TEST_F(DisplayTest, CellsAndSnailsByElementSize) {
    struct Case {
        int el;
        int x, y;
    } cases[] = {{1, 3, 4}, {5, 3, 4}, {8, 3, 4}, {20, 3, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "el " << c.el);
        resetgfx(profile.defaults, profile.look);
        cfg.blokje = setting(c.el);
        ASSERT_FALSE(fieldinit(testrun));
        const int b = c.el, x1 = c.x * b, y1 = c.y * b, x2 = x1 + b - 1, y2 = y1 + b - 1;
        struct Code {
            char code;
            uint8_t colour;
        } codes[] = {{'*', 10}, {' ', 0}, {'+', 2}, {'?', 0}};
        for (const Code &k : codes) {
            setfillstyle(1, 5);
            bar(0, 0, 639, 479);
            fieldupd(testrun, int16_t(c.x), int16_t(c.y), k.code);
            const box drawn = where(k.colour, 0, 0, 639, 479);
            EXPECT_EQ(drawn.x1, x1) << k.code;
            EXPECT_EQ(drawn.y1, y1) << k.code;
            EXPECT_EQ(drawn.x2, x2) << k.code;
            EXPECT_EQ(drawn.y2, y2) << k.code;
            EXPECT_EQ(countcolour(5), 640L * 480 - b * b) << k.code;
        }
        setfillstyle(1, 5);
        bar(0, 0, 639, 479);
        quibupd(testrun, int16_t(c.x), int16_t(c.y), 4);
        if (b == 8) {
            EXPECT_EQ(countcolour(14) + countcolour(0) + countcolour(7) + countcolour(15), 64);
        } else {
            const box snail = where(14, 0, 0, 639, 479);
            EXPECT_EQ(snail.x1, x1);
            EXPECT_EQ(snail.y2, y2);
            EXPECT_EQ(countcolour(14), b * b);
        }
        EXPECT_EQ(countcolour(5), 640L * 480 - b * b);
    }
}

TEST_F(DisplayTest, NothingIsDrawnOutsideTheWindow) {
    ASSERT_FALSE(fieldinit(testrun));
    const int16_t outside[][2] = {{79, 0}, {0, 58}, {79, 58}, {200, 3}};
    for (auto &p : outside) {
        quibupd(testrun, p[0], p[1], 2);
        fieldupd(testrun, p[0], p[1], '*');
    }
    EXPECT_EQ(countcolour(0), 640L * 480);
    quibupd(testrun, 78, 57, 2);
    fieldupd(testrun, 0, 0, '*');
    EXPECT_FALSE(where(14, 624, 456, 631, 463).empty());
    EXPECT_EQ(where(10, 0, 0, 639, 479).x2, 7);
}

TEST_F(DisplayTest, SmallFieldUnderALargerWindow) {
    cfg.xsize = cfg.ysize = 10;
    ASSERT_FALSE(fieldinit(testrun));
    fieldclear(testrun);
    const box green = where(2, 0, 0, 639, 479);
    EXPECT_EQ(green.x2, 79);
    EXPECT_EQ(green.y2, 79);
    EXPECT_EQ(countcolour(2), 80L * 80);
}

// A seeded round through the core: every visible element not covered by a
// sprite shows its cell's state, and the sprites stand where snails are.
TEST_F(DisplayTest, SeededRoundShowsTheField) {
    seedrandom(testrun.random, 1);
    ASSERT_FALSE(fieldinit(testrun));
    ASSERT_FALSE(initvars(testrun));
    randompool(testrun);
    for (int32_t i = 0; i < cfg.poolsize; i++) world.playernumbers[i] = i;
    setupround(testrun);
    paintfield(testrun);
    ASSERT_EQ(playround(testrun), 0);
    std::vector<std::vector<uint8_t>> sprites;
    for (void *im : testrun.screen.get()->images) {
        std::vector<uint8_t> v(64);
        std::memcpy(v.data(), static_cast<uint8_t *>(im) + 4, 64);
        sprites.push_back(v);
    }
    int visited = 0, eaten = 0, snails = 0;
    for (int y = 0; y < cfg.scrydimen; y++)
        for (int x = 0; x < cfg.scrxdimen; x++) {
            std::vector<uint8_t> block;
            for (int r = 0; r < 8; r++)
                for (int c = 0; c < 8; c++) block.push_back(framebuffer[8 * y + r][8 * x + c]);
            bool snailhere = false;
            for (int32_t i = 0; i < world.numplayers; i++)
                snailhere |= world.players[i].x == x && world.players[i].y == y;
            const bool solid =
                std::all_of(block.begin(), block.end(), [&](uint8_t p) { return p == block[0]; });
            if (!solid) {
                EXPECT_TRUE(snailhere) << x << "," << y;
                EXPECT_NE(std::find(sprites.begin(), sprites.end(), block), sprites.end())
                    << x << "," << y;
                snails++;
            } else if (!snailhere) {  // under a snail it may be one that another stepped off
                const bool food = world.playfield[y * cfg.xsize + x] == 1;
                EXPECT_TRUE(food ? block[0] == 2 || block[0] == 10 : block[0] == 0)
                    << x << "," << y;
                visited += block[0] == 10;
                eaten += block[0] == 0;
            }
        }
    EXPECT_GT(visited, 0);
    EXPECT_GT(eaten, 0);
    EXPECT_GT(snails, 10);  // the others were wiped by one that stepped off their cell
    EXPECT_TRUE(showsonly("Day: 300", 426, 470, 421, 464, 639, 479));
}

uint64_t framebufferhash() {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (auto &row : framebuffer)
        for (uint8_t p : row) h = (h ^ p) * 1099511628211ull;
    return h;
}

// The picture after a seeded year, pixel for pixel, for each way of drawing
// an element: sprites on 8, squares on 5, single pixels on 1. The hashes
// were taken from the plain drawing code; faster drawing must not change a
// pixel.
TEST_F(DisplayTest, SeededYearDrawsTheSamePixels) {
    struct Case {
        int el;
        uint64_t hash;
    } cases[] = {
        {8, 0xd4ece33d37bedcffull},
        {5, 0x9d20415d5dfc1236ull},
        {1, 0x8680d45a5eed8336ull},
    };
    for (const Case &c : cases) {
        resetgfx(profile.defaults, profile.look);
        cfg.blokje = setting(c.el);
        cfg.makelog = 0;
        seedrandom(testrun.random, 1);
        ASSERT_FALSE(fieldinit(testrun));
        ASSERT_FALSE(initvars(testrun));
        randompool(testrun);
        ASSERT_EQ(oneyear(testrun, testlog), 0);
        EXPECT_EQ(framebufferhash(), c.hash)
            << "el " << c.el << std::hex << ": 0x" << framebufferhash();
        closegraph();
    }
}

// A display that would not open, or was too small, leaves the process as
// it was: the next start in it opens and plays a year.
TEST_F(DisplayTest, ARunAfterAFailedStart) {
    for (const char *refusal : {"x11 not available", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(refusal ? refusal : "too small");
        resetgfx(profile.defaults, profile.look);
        windowrefusal = refusal;
        if (!refusal) cfg.scrxdimen = 100;
        ASSERT_EQ(fieldinit(testrun).how, failure::refused);
        resetgfx(profile.defaults, profile.look);
        cfg.makelog = 0;
        cfg.sleeptime = 0;
        ASSERT_FALSE(fieldinit(testrun));
        ASSERT_FALSE(initvars(testrun));
        seedrandom(testrun.random, 1);
        randompool(testrun);
        ASSERT_EQ(oneyear(testrun, testlog), 0);
        EXPECT_EQ(world.year, 1);
        // The same picture as a year in a process that never failed.
        EXPECT_EQ(framebufferhash(), 0xd4ece33d37bedcffull);
        fieldexit(testrun);
    }
}

TEST_F(DisplayTest, ProgramDefaultsAndTheElementOption) {
    EXPECT_EQ(cfg.ysize, 60);
    EXPECT_EQ(cfg.poolsize, 48);
    const std::string help = helptext(profile.defaults, "quibgfx", profile.options);
    const size_t sy = help.find(" -sy  : "),
                 el = help.find(" -el  : Size of one field element (8).\n"),
                 sle = help.find(" -sle : ");
    EXPECT_NE(el, std::string::npos) << help;
    EXPECT_LT(sy, el);
    EXPECT_LT(el, sle);

    struct Case {
        const char *opt;
        int status;
        int value;
        const char *err;
    } cases[] = {
        {"-el1", -1, 1, ""},
        {"-el20", -1, 20, ""},
        {"-el21", 1, 8, " Value too high in option -el21\n"},
        {"-el0", 1, 8, " Value too low in option -el0\n"},
    };
    for (const Case &c : cases) {
        cfg.blokje = 8;
        const parseoutcome o = oneoption(cfg, c.opt, profile.options);
        EXPECT_EQ(o.text, c.err) << c.opt;
        EXPECT_EQ(o.how == parseoutcome::read ? -1 : o.status(), c.status) << c.opt;
        EXPECT_EQ(cfg.blokje, c.value) << c.opt;
    }
}

}  // namespace

}  // namespace quib
