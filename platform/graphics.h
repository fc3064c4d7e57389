// The graphics library: a 640 by 480 screen of colour numbers 0..15 with the
// drawing calls of the classic BGI set. Drawing only changes the
// framebuffer; a window, when one is linked, shows it.
#pragma once
#include <cstdint>

namespace quib {

enum { screenwidth = 640, screenheight = 480 };

// Colour numbers as the window shows them: 0 black, 2 green, 7 light grey,
// 10 light green, 14 yellow, 15 white (the standard 16-colour palette).
extern uint8_t framebuffer[screenheight][screenwidth];

// --- The library's calls, as the graphics display uses them ---

// Opens the screen: framebuffer cleared to 0, fill solid in 15. The driver
// and mode are only written (9 and 2 on success, the error code on failure);
// the path is ignored, there are no driver files.
void initgraph(int *graphdriver, int *graphmode, const char *path);
// The result of the last initgraph: 0 when it worked, else an error code.
// Reading it resets it to 0.
int graphresult();
// A message for an error code; for a failed initgraph it is the reason the
// window gave, valid until the next initgraph.
const char *grapherrormsg(int errorcode);
int getmaxx();  // 639
int getmaxy();  // 479
// Closes the window; the framebuffer stays as it was. Harmless when closed.
void closegraph();
void cleardevice();  // everything colour 0

// Fill for the next bar: pattern 0 fills with the background colour 0, any
// other pattern fills solid in the colour.
void setfillstyle(int pattern, int colour);
// A filled rectangle, both corners inclusive, clipped at the screen's edges.
void bar(int x1, int y1, int x2, int y2);
void putpixel(int x, int y, int colour);  // ignored off the screen

// Image buffers: a 4-byte header (width and height, 16 bits each) and one
// byte per pixel, rows from the top. imagesize is the bytes getimage needs.
unsigned imagesize(int x1, int y1, int x2, int y2);
// Pixels off the screen are stored as colour 0.
void getimage(int x1, int y1, int x2, int y2, void *buffer);
enum { COPY_PUT = 0 };
// The stored rectangle onto the screen from (x, y) on, replacing every
// pixel, black ones included. op is COPY_PUT, the one way there is.
void putimage(int x, int y, const void *buffer, int op);

// Text in the built-in 8 by 8 font, colour 15, its top left corner at
// (x, y); only the pixels of the characters are set.
void outtextxy(int x, int y, const char *text);
int textwidth(const char *text);   // 8 per character
int textheight(const char *text);  // 8

// --- Showing the framebuffer ---

// What the program links to show the framebuffer: a window, or for tests
// and benchmarks nothing at all. Every drawing call ends with one drawn(),
// which must stay cheap: a snail's step makes two drawing calls.
struct graphicswindow {
    // False with a reason when no window can be had.
    bool (*open)(const char **why);
    void (*drawn)();
    void (*close)();
    // The picture is at a point worth keeping (the display says when: as
    // the day count is drawn, or as a paused day is shown): a recording
    // takes its frame here, a window that shows itself anyway does nothing.
    void (*framed)();
};
extern const graphicswindow screenwindow;

// The built-in font: all eight rows of a character's glyph, from the top,
// bit 7 - c of row r being pixel (c, r); blank for characters without one.
const uint8_t *glyph(unsigned char ch);

}  // namespace quib
