// Test helper: decodes a GIF with giflib and writes each frame whole, as
// the viewer shows it. Output: "W H N\n", then per frame "delay\n" and W*H
// bytes of colour numbers, rows from the top. Status 1 when it can't read.
#include <gif_lib.h>

#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.gif\n", argv[0]);
        return 1;
    }
    int err = 0;
    GifFileType *gif = DGifOpenFileName(argv[1], &err);
    if (!gif) {
        std::fprintf(stderr, "%s: %s\n", argv[1], GifErrorString(err));
        return 1;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        std::fprintf(stderr, "%s: %s\n", argv[1], GifErrorString(gif->Error));
        DGifCloseFile(gif, nullptr);
        return 1;
    }
    const int w = gif->SWidth, h = gif->SHeight;
    std::vector<unsigned char> screen(size_t(w) * size_t(h), (unsigned char)gif->SBackGroundColor);
    std::printf("%d %d %d\n", w, h, gif->ImageCount);
    for (int i = 0; i < gif->ImageCount; i++) {
        const SavedImage &im = gif->SavedImages[i];
        GraphicsControlBlock gcb = {DISPOSE_DO_NOT, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(gif, i, &gcb);
        const GifImageDesc &d = im.ImageDesc;
        if (d.Interlace || d.Left + d.Width > w || d.Top + d.Height > h) {
            std::fprintf(stderr, "%s: frame %d interlaced or off the screen\n", argv[1], i);
            return 1;
        }
        // Our recordings keep every frame (no disposal) and use no
        // transparency; anything else is shown as it would be replaced.
        for (int y = 0; y < d.Height; y++)
            for (int x = 0; x < d.Width; x++) {
                const unsigned char c = im.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
                if (gcb.TransparentColor != NO_TRANSPARENT_COLOR && c == gcb.TransparentColor)
                    continue;
                screen[size_t(d.Top + y) * size_t(w) + size_t(d.Left + x)] = c;
            }
        std::printf("%d\n", gcb.DelayTime);
        std::fwrite(screen.data(), 1, screen.size(), stdout);
    }
    DGifCloseFile(gif, nullptr);
    return 0;
}
