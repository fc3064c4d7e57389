// The graphics library over the framebuffer: rectangles with inclusive
// corners, image copies, text that sets only its glyph pixels, clipping
// at every edge, and the font.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "app/profile.h"
#include "platform/graphics.h"
#include "standins/gfxfakes.h"

namespace quib {

namespace {

struct FramebufferTest : ::testing::Test {
    void SetUp() override { resetgfx(profile.defaults, profile.look); }
};

void fill(uint8_t colour) { std::memset(framebuffer, colour, sizeof framebuffer); }

long countcolour(uint8_t colour) {
    long n = 0;
    for (auto &row : framebuffer)
        for (uint8_t p : row) n += p == colour;
    return n;
}

bool inside(int x, int y, int x1, int y1, int x2, int y2) {
    return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

// Every pixel inside the box has colour c, every pixel outside has other.
void expectbox(int x1, int y1, int x2, int y2, uint8_t c, uint8_t other) {
    long wrong = 0;
    for (int y = 0; y < screenheight; y++)
        for (int x = 0; x < screenwidth; x++)
            wrong += framebuffer[y][x] != (inside(x, y, x1, y1, x2, y2) ? c : other);
    EXPECT_EQ(wrong, 0);
}

TEST_F(FramebufferTest, BarFillsBothCornersAndClipsAtTheEdges) {
    struct Case {
        int x1, y1, x2, y2;
        int bx1, by1, bx2, by2;
    } cases[] = {
        {10, 20, 12, 21, 10, 20, 12, 21},          // 3 by 2: both corners in
        {12, 21, 10, 20, 10, 20, 12, 21},          // corners given the other way round
        {5, 5, 5, 5, 5, 5, 5, 5},                  // a single pixel
        {-3, -3, 2, 1, 0, 0, 2, 1},                // over the top left corner
        {630, 470, 700, 500, 630, 470, 639, 479},  // over the lower right corner
        {0, 0, 639, 479, 0, 0, 639, 479},          // the whole screen
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        fill(0);
        setfillstyle(1, 9);
        bar(c.x1, c.y1, c.x2, c.y2);
        expectbox(c.bx1, c.by1, c.bx2, c.by2, 9, 0);
    }
}

TEST_F(FramebufferTest, BarEntirelyOffTheScreenDrawsNothing) {
    const int boxes[][4] = {
        {-10, -10, -1, -1}, {640, 0, 650, 5}, {0, 480, 5, 490}, {-5, 100, -1, 200}};
    fill(3);
    setfillstyle(1, 9);
    for (auto &b : boxes) bar(b[0], b[1], b[2], b[3]);
    EXPECT_EQ(countcolour(3), long(screenwidth) * screenheight);
}

TEST_F(FramebufferTest, EmptyPatternFillsWithTheBackground) {
    fill(15);
    setfillstyle(0, 0);
    bar(100, 100, 109, 104);
    expectbox(100, 100, 109, 104, 0, 15);
}

TEST_F(FramebufferTest, PutpixelOffTheScreenChangesNothing) {
    fill(1);
    const int points[][2] = {{-1, 0}, {0, -1}, {640, 0}, {0, 480}, {640, 479}, {-1, 480}};
    for (auto &p : points) putpixel(p[0], p[1], 14);
    EXPECT_EQ(countcolour(1), long(screenwidth) * screenheight);
    putpixel(639, 479, 14);
    EXPECT_EQ(framebuffer[479][639], 14);
}

// A 3 by 2 image with black in it.
std::vector<uint8_t> sample() {
    fill(0);
    putpixel(20, 30, 4);
    putpixel(22, 30, 14);
    putpixel(21, 31, 2);
    std::vector<uint8_t> buf(imagesize(20, 30, 22, 31));
    getimage(20, 30, 22, 31, buf.data());
    return buf;
}

TEST_F(FramebufferTest, PutimageCopiesEveryPixelBlackIncluded) {
    std::vector<uint8_t> buf = sample();
    EXPECT_GE(buf.size(), 6u);
    fill(15);
    putimage(100, 200, buf.data(), COPY_PUT);
    const uint8_t expect[2][3] = {{4, 0, 14}, {0, 2, 0}};
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(framebuffer[200 + r][100 + c], expect[r][c]) << c << "," << r;
    // Nothing around it.
    EXPECT_EQ(countcolour(15), long(screenwidth) * screenheight - 6);
}

TEST_F(FramebufferTest, PutimageClipsWithoutWrappingIntoTheNextRow) {
    std::vector<uint8_t> buf = sample();
    fill(15);
    putimage(638, 478, buf.data(), COPY_PUT);  // its last column falls off
    EXPECT_EQ(framebuffer[478][638], 4);
    EXPECT_EQ(framebuffer[478][639], 0);
    EXPECT_EQ(framebuffer[479][638], 0);
    EXPECT_EQ(framebuffer[479][639], 2);
    EXPECT_EQ(countcolour(15), long(screenwidth) * screenheight - 4);
    fill(15);
    putimage(-1, -1, buf.data(), COPY_PUT);
    EXPECT_EQ(framebuffer[0][0], 2);
    EXPECT_EQ(framebuffer[0][1], 0);
    EXPECT_EQ(countcolour(15), long(screenwidth) * screenheight - 2);
}

TEST_F(FramebufferTest, GetimageOffTheScreenStoresBlack) {
    fill(7);
    std::vector<uint8_t> buf(imagesize(638, 0, 641, 0));
    getimage(638, 0, 641, 0, buf.data());
    fill(15);
    putimage(10, 10, buf.data(), COPY_PUT);
    EXPECT_EQ(framebuffer[10][10], 7);
    EXPECT_EQ(framebuffer[10][11], 7);
    EXPECT_EQ(framebuffer[10][12], 0);
    EXPECT_EQ(framebuffer[10][13], 0);
}

TEST_F(FramebufferTest, TextSetsOnlyItsGlyphPixelsInWhite) {
    fill(4);
    outtextxy(100, 50, "Ag");
    long white = 0;
    for (int y = 0; y < screenheight; y++)
        for (int x = 0; x < screenwidth; x++) {
            const uint8_t p = framebuffer[y][x];
            if (!inside(x, y, 100, 50, 115, 57)) {
                EXPECT_EQ(p, 4) << x << "," << y;
                continue;
            }
            const unsigned char ch = x < 108 ? 'A' : 'g';
            const bool set = glyph(ch)[y - 50] & (0x80 >> ((x - 100) % 8));
            EXPECT_EQ(p, set ? 15 : 4) << x << "," << y;
            white += set;
        }
    EXPECT_GT(white, 20);
    fill(4);
    outtextxy(300, 300, "   ");
    EXPECT_EQ(countcolour(4), long(screenwidth) * screenheight);
}

TEST_F(FramebufferTest, TextIsClippedAtTheEdges) {
    fill(0);
    outtextxy(636, 0, "HH");  // half of the first H, none of the second
    EXPECT_EQ(framebuffer[0][636], 15);
    for (int x = 0; x < 8; x++) EXPECT_EQ(framebuffer[1][x], 0) << "wrapped into row 1 at " << x;
    outtextxy(0, 476, "H");  // four rows of it
    EXPECT_EQ(framebuffer[479][0], 15);
    const long before = countcolour(15);
    outtextxy(0, 482, "Average");
    outtextxy(-64, 100, "Average");
    EXPECT_EQ(countcolour(15), before);
}

// Bars, 8-wide images and text take short cuts where they lie whole on the
// screen; at and just past the edges those must give what the pixels
// one by one give.
TEST_F(FramebufferTest, ShortCutsMatchPixelByPixel) {
    for (int n = 1; n <= 40; n++) {
        SCOPED_TRACE(::testing::Message() << "bar " << n << " wide");
        fill(0);
        setfillstyle(1, 9);
        bar(3, 7, 3 + n - 1, 8);
        expectbox(3, 7, 3 + n - 1, 8, 9, 0);
    }
    std::vector<uint8_t> sprite(imagesize(0, 0, 7, 7));
    sprite[0] = 8;
    sprite[2] = 8;
    for (int i = 0; i < 64; i++) sprite[4 + i] = uint8_t(i % 15 + 1);
    const int places[][2] = {{0, 0}, {632, 472}, {633, 473}, {-1, -1}, {300, -7}, {-7, 300}};
    for (auto &at : places) {
        const int x0 = at[0], y0 = at[1];
        SCOPED_TRACE(::testing::Message() << "at " << x0 << "," << y0);
        fill(0);
        putimage(x0, y0, sprite.data(), COPY_PUT);
        long wrong = 0;
        for (int y = 0; y < screenheight; y++)
            for (int x = 0; x < screenwidth; x++) {
                const bool in = inside(x, y, x0, y0, x0 + 7, y0 + 7);
                wrong += framebuffer[y][x] != (in ? sprite[4 + (y - y0) * 8 + (x - x0)] : 0);
            }
        EXPECT_EQ(wrong, 0) << "sprite";
        fill(4);
        outtextxy(x0, y0, "g");
        wrong = 0;
        for (int y = 0; y < screenheight; y++)
            for (int x = 0; x < screenwidth; x++) {
                const bool set =
                    inside(x, y, x0, y0, x0 + 7, y0 + 7) && glyph('g')[y - y0] & (0x80 >> (x - x0));
                wrong += framebuffer[y][x] != (set ? 15 : 4);
            }
        EXPECT_EQ(wrong, 0) << "text";
    }
}

TEST_F(FramebufferTest, TextMeasuresEightByEight) {
    EXPECT_EQ(textwidth("Day: "), 40);
    EXPECT_EQ(textwidth(""), 0);
    EXPECT_EQ(textheight("Day: "), 8);
}

// Legible means at least: every printable character has a glyph of its
// own, and the blank is blank.
TEST(Font, EveryPrintableCharacterHasItsOwnGlyph) {
    std::set<std::vector<uint8_t>> seen;
    for (int ch = 33; ch <= 126; ch++) {
        const uint8_t *rows = glyph(uint8_t(ch));
        const std::vector<uint8_t> g(rows, rows + 8);
        EXPECT_NE(g, std::vector<uint8_t>(8, 0)) << char(ch) << " is blank";
        EXPECT_TRUE(seen.insert(g).second) << char(ch) << " looks like another character";
    }
    for (int ch : {0, 31, 32, 127, 200, 255})
        for (int r = 0; r < 8; r++) EXPECT_EQ(glyph(uint8_t(ch))[r], 0) << ch;
}

TEST_F(FramebufferTest, InitgraphClearsAndReportsOnce) {
    fill(5);
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, ".");
    EXPECT_EQ(graphresult(), 0);
    EXPECT_EQ(countcolour(0), long(screenwidth) * screenheight);
    EXPECT_EQ(getmaxx(), 639);
    EXPECT_EQ(getmaxy(), 479);
    closegraph();
    windowrefusal = "no screen today";
    initgraph(&driver, &mode, ".");
    const int code = graphresult();
    EXPECT_NE(code, 0);
    EXPECT_STREQ(grapherrormsg(code), "no screen today");
    EXPECT_EQ(graphresult(), 0);  // read once, then cleared
}

TEST_F(FramebufferTest, EveryDrawingCallTellsTheWindow) {
    std::vector<uint8_t> buf(imagesize(0, 0, 1, 1));
    getimage(0, 0, 1, 1, buf.data());
    const std::vector<std::function<void()>> ops = {
        [] { cleardevice(); },        [] { bar(0, 0, 3, 3); },
        [] { putpixel(1, 1, 2); },    [&] { putimage(4, 4, buf.data(), COPY_PUT); },
        [] { outtextxy(0, 0, "x"); },
    };
    for (size_t i = 0; i < ops.size(); i++) {
        const long before = drawncount;
        ops[i]();
        EXPECT_GT(drawncount, before) << "operation " << i;
    }
}

}  // namespace

}  // namespace quib
