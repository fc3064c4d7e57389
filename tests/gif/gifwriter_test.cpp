// The GIF recorder read back with giflib's decoder: screen, palette and
// loop, each frame's rectangle and delay, the picture rebuilt frame by
// frame, and failures that leave nothing under the recording's name.
#include "platform/gifwriter.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace quib {
namespace {

namespace fs = std::filesystem;

struct picture {
    uint8_t px[screenheight][screenwidth];
};

struct box {
    int x, y, w, h;
};

// Colour number n of the standard 16-colour palette as 0xRRGGBB.
const uint32_t standard[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

struct gifcloser {
    void operator()(GifFileType *g) const { DGifCloseFile(g, nullptr); }
};
using decoded = std::unique_ptr<GifFileType, gifcloser>;

decoded slurpgif(const fs::path &path) {
    int err = 0;
    decoded g(DGifOpenFileName(path.c_str(), &err));
    if (!g) {
        ADD_FAILURE() << path << ": " << GifErrorString(err);
    } else if (DGifSlurp(g.get()) != GIF_OK) {
        ADD_FAILURE() << path << ": " << GifErrorString(g->Error);
        g.reset();
    }
    return g;
}

std::string contents(const fs::path &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

struct GifTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        std::string d = (fs::temp_directory_path() / "quibgif.XXXXXX").string();
        ASSERT_NE(mkdtemp(&d[0]), nullptr);
        dir = d;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(GifTest, FramesHoldOnlyTheChangeAndRebuildEveryPicture) {
    // Each step changes the picture (or not) and is shown for a delay.
    struct step {
        std::function<void(picture &)> change;
        int delay;
    };
    auto bar = [](picture &p, int x1, int y1, int x2, int y2, uint8_t c) {
        for (int y = y1; y <= y2; y++)
            for (int x = x1; x <= x2; x++) p.px[y][x] = c;
    };
    const std::vector<step> steps = {
        {[](picture &p) {
             for (int y = 0; y < screenheight; y++)
                 for (int x = 0; x < screenwidth; x++) p.px[y][x] = uint8_t((x / 8 + y / 8) % 4);
         },
         10},
        {[](picture &p) { p.px[7][5] = 14; }, 20},
        {[](picture &) {}, 30},  // nothing new: the frame before lasts longer
        {[&](picture &p) {
             bar(p, 100, 50, 199, 59, 10);
             p.px[479][639] = 15;
         },
         5},
        {[](picture &p) {
             p.px[0][0] = 12;
             p.px[0][639] = 12;
         },
         0},
        // Colours rewritten as they were are no change.
        {[&](picture &p) {
             bar(p, 100, 50, 199, 59, 10);
             p.px[240][320] = 9;
         },
         7},
        // The right edge from an early row, the left edge from a later one.
        {[](picture &p) {
             p.px[90][600] = 13;
             p.px[95][300] = 13;
             p.px[100][3] = 13;
         },
         1},
        {[](picture &) {}, 2},
        {[](picture &) {}, 3},
    };
    struct frame {
        box b;
        int delay;
        int step;  // the picture it completes
    };
    const std::vector<frame> want = {
        {{0, 0, 640, 480}, 10, 0}, {{5, 7, 1, 1}, 50, 1},    {{100, 50, 540, 430}, 5, 3},
        {{0, 0, 640, 1}, 0, 4},    {{320, 240, 1, 1}, 7, 5}, {{3, 90, 598, 11}, 6, 6},
    };

    const fs::path name = dir / "run.gif";
    std::ofstream(name) << "an older recording";
    const char *why = nullptr;
    quib::gifwriter *g = quib::gifopen(name.c_str(), &why);
    ASSERT_NE(g, nullptr) << why;
    std::vector<picture> shots(steps.size());
    auto now = std::make_unique<picture>();
    for (size_t i = 0; i < steps.size(); i++) {
        steps[i].change(*now);
        shots[i] = *now;
        ASSERT_TRUE(quib::gifframe(g, now->px, steps[i].delay, &why)) << i << ": " << why;
    }
    ASSERT_TRUE(quib::gifclose(g, &why)) << why;
    EXPECT_EQ(entries(), std::vector<std::string>{"run.gif"});
    EXPECT_EQ(contents(name).substr(0, 6), "GIF89a");

    decoded gif = slurpgif(name);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->SWidth, 640);
    EXPECT_EQ(gif->SHeight, 480);
    ASSERT_NE(gif->SColorMap, nullptr);
    ASSERT_EQ(gif->SColorMap->ColorCount, 16);
    for (int c = 0; c < 16; c++) {
        const GifColorType &rgb = gif->SColorMap->Colors[c];
        EXPECT_EQ(uint32_t(rgb.Red << 16 | rgb.Green << 8 | rgb.Blue), standard[c])
            << "colour " << c;
    }

    // The loop is an application block before the first image: its name,
    // then sub-block 1 with a repeat count of 0, forever.
    ASSERT_GT(gif->ImageCount, 0);
    const SavedImage &first = gif->SavedImages[0];
    bool loops = false;
    for (int i = 0; i + 1 < first.ExtensionBlockCount; i++) {
        const ExtensionBlock &a = first.ExtensionBlocks[i], &b = first.ExtensionBlocks[i + 1];
        loops = loops || (a.Function == APPLICATION_EXT_FUNC_CODE && a.ByteCount == 11 &&
                          std::memcmp(a.Bytes, "NETSCAPE2.0", 11) == 0 &&
                          b.Function == CONTINUE_EXT_FUNC_CODE && b.ByteCount == 3 &&
                          b.Bytes[0] == 1 && b.Bytes[1] == 0 && b.Bytes[2] == 0);
    }
    EXPECT_TRUE(loops);

    ASSERT_EQ(gif->ImageCount, int(want.size()));
    auto canvas = std::make_unique<picture>();
    for (int i = 0; i < gif->ImageCount; i++) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const SavedImage &im = gif->SavedImages[i];
        const GifImageDesc &d = im.ImageDesc;
        const box &b = want[i].b;
        EXPECT_EQ((std::vector<int>{d.Left, d.Top, d.Width, d.Height}),
                  (std::vector<int>{b.x, b.y, b.w, b.h}));
        EXPECT_EQ(d.ColorMap, nullptr);
        GraphicsControlBlock gcb;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), i, &gcb), GIF_OK);
        EXPECT_EQ(gcb.DelayTime, want[i].delay);
        EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
        EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
        ASSERT_LE(d.Left + d.Width, 640);
        ASSERT_LE(d.Top + d.Height, 480);
        for (int y = 0; y < d.Height; y++)
            std::memcpy(canvas->px[d.Top + y] + d.Left, im.RasterBits + y * d.Width,
                        size_t(d.Width));
        EXPECT_EQ(std::memcmp(canvas->px, shots[want[i].step].px, sizeof canvas->px), 0);
    }
}

TEST_F(GifTest, DelaysBeyondOneFrameGoOnInAOnePixelFrame) {
    // Delays are 16 bits: what no longer fits goes on in an unchanged pixel.
    const fs::path name = dir / "long.gif";
    const char *why = nullptr;
    quib::gifwriter *g = quib::gifopen(name.c_str(), &why);
    ASSERT_NE(g, nullptr) << why;
    auto p = std::make_unique<picture>();
    std::memset(p->px, 3, sizeof p->px);
    p->px[0][0] = 6;
    for (int delay : {60000, 5535, 1, 65535, 0})
        ASSERT_TRUE(quib::gifframe(g, p->px, delay, &why)) << why;
    ASSERT_TRUE(quib::gifclose(g, &why)) << why;

    decoded gif = slurpgif(name);
    ASSERT_TRUE(gif);
    const std::vector<std::vector<int>> want = {
        {0, 0, 640, 480, 65535}, {0, 0, 1, 1, 1}, {0, 0, 1, 1, 65535}};
    std::vector<std::vector<int>> got;
    for (int i = 0; i < gif->ImageCount; i++) {
        const GifImageDesc &d = gif->SavedImages[i].ImageDesc;
        GraphicsControlBlock gcb;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), i, &gcb), GIF_OK);
        got.push_back({d.Left, d.Top, d.Width, d.Height, gcb.DelayTime});
        if (i > 0) {
            EXPECT_EQ(gif->SavedImages[i].RasterBits[0], 6);
        }
    }
    EXPECT_EQ(got, want);
}

TEST_F(GifTest, OpenFailsWithAReasonWhenTheFolderWontDo) {
    std::ofstream(dir / "plain") << "a file, not a folder";
    struct Case {
        const char *name;
        int err;
    } cases[] = {
        {"missing/run.gif", ENOENT},
        {"plain/run.gif", ENOTDIR},
    };
    for (const Case &c : cases) {
        const char *why = nullptr;
        EXPECT_EQ(quib::gifopen((dir / c.name).c_str(), &why), nullptr) << c.name;
        EXPECT_STREQ(why, std::strerror(c.err)) << c.name;
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"plain"});
}

// Files may grow only to limit bytes until destroyed; a write beyond it
// fails with EFBIG (the signal that would end the process is ignored).
struct sizelimit {
    rlimit old;
    void (*oldhandler)(int);
    explicit sizelimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &old);
        oldhandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = old;
        r.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~sizelimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldhandler);
    }
};

TEST_F(GifTest, AFailedRecordingLeavesTheOldFileAsItWas) {
    // Frames are buffered 64 KiB at a time, written one call late; a frame
    // of noise packs to more than that, a flat one to far less.
    struct Case {
        const char *what;
        rlim_t limit;
        bool noise;
        std::vector<int> delays;
        int failsat;  // the first gifframe call to fail, -1 for none
        std::string why;
    } cases[] = {
        {"disk full at the first frame", 100000, true, {5, 5, 5}, 1, std::strerror(EFBIG)},
        {"disk full at the end", 0, false, {5, 5}, -1, std::strerror(EFBIG)},
        {"delay out of range", RLIM_INFINITY, false, {5, -1, 5}, 1, "frame delay out of range"},
        {"delay out of range", RLIM_INFINITY, false, {65536}, 0, "frame delay out of range"},
        {"no frame at all", RLIM_INFINITY, false, {}, -1, "no frame recorded"},
    };
    const fs::path name = dir / "run.gif";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(name) << "an older recording";
        // Only plain results inside the limit: a report to a redirected
        // output could hit it too.
        std::vector<std::string> whys;
        int failsat = -1;
        bool opened, closed = false;
        {
            sizelimit limit(c.limit);
            const char *why = nullptr;
            quib::gifwriter *g = quib::gifopen(name.c_str(), &why);
            opened = g != nullptr;
            if (g) {
                auto p = std::make_unique<picture>();
                unsigned seed = 1;
                for (size_t i = 0; i < c.delays.size(); i++) {
                    for (auto &row : p->px)
                        for (auto &px : row) {
                            seed = seed * 1103515245u + 12345u;
                            px = c.noise ? uint8_t(seed >> 27) : uint8_t(i);
                        }
                    if (!quib::gifframe(g, p->px, c.delays[i], &why)) {
                        if (failsat < 0) failsat = int(i);
                        whys.push_back(why);
                    }
                }
                closed = quib::gifclose(g, &why);
                if (!closed) whys.push_back(why);
            }
        }
        ASSERT_TRUE(opened);
        EXPECT_FALSE(closed);
        EXPECT_EQ(failsat, c.failsat);
        // The first reason stays the reason for every later call, gifclose too.
        const size_t failing = c.failsat < 0 ? 0 : c.delays.size() - size_t(c.failsat);
        EXPECT_EQ(whys, std::vector<std::string>(failing + 1, c.why));
        EXPECT_EQ(contents(name), "an older recording");
        EXPECT_EQ(entries(), std::vector<std::string>{"run.gif"});
    }
}

}  // namespace
}  // namespace quib
