// The character screen on an ECMA-48 terminal. Drawing only changes a
// picture of the screen in memory; at every pause, keyboard test and exit
// the cells that differ from what the terminal shows are sent, with the
// shortest cursor moves, so a refresh costs bytes for what changed only.
#include "platform/console.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bits.h"
#include "platform/signals.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__has_include)
#if __has_include(<stdio_ext.h>)
#include <stdio_ext.h>
#define QUIB_HAVE_FPENDING 1
#endif
#endif

namespace quib {

constexpr int screencols = 80;
constexpr int screenrows = 24;

// A cell is its character in the low byte and the bright attribute in bit
// 8. Cells the terminal showed before our first clear are unknown: we
// never drew them, so they are left as they are.
using cell = uint16_t;
constexpr cell bright = 0x100;
constexpr cell blank = ' ';
constexpr cell unknown = 0x8000;

// The types of this file are its own: a display defines a screenstate of
// its own, and two definitions of one name would collide at the link.
namespace {

// The program's cursor: where the next character goes. wrap is the
// terminal's pending wrap after a character in the last column: the next
// one goes to the start of the row below (scrolling on the bottom row).
// Only putcell draws bright cells: text at the cursor never is.
struct cursorstate {
    int row = 0, col = 0;
    bool wrap = false;
};

// The screen as drawn and as the terminal shows it, and per row a bit for
// each column drawn since the last send, so a send looks at those only.
constexpr int dirtywords = (screencols + 63) / 64;

struct screenstate {
    cell want[screenrows][screencols];
    cell shown[screenrows][screencols];
    uint64_t dirty[screenrows][dirtywords];
    cursorstate at;
    // The terminal's cursor; -1 when not known. A column of -1 on a known
    // row also stands for the pending wrap, which only CUP and CR clear
    // the same way on every terminal.
    int trow = -1, tcol = -1;
    cell tattr = 0;        // a terminal starts in its default attribute; unknown when not known
    bool cleared = false;  // clrscr since the last send
    bool evercleared = false;
    bool anyunknown = true;  // the terminal still shows cells never cleared
    bool moved = false;      // the program's cursor changed since it was placed
};

}  // namespace

static screenstate scr = [] {
    screenstate s;
    for (int r = 0; r < screenrows; r++) {
        for (int c = 0; c < screencols; c++) s.want[r][c] = s.shown[r][c] = unknown;
        for (uint64_t &w : s.dirty[r]) w = 0;
    }
    return s;
}();

static bool open_;
static volatile sig_atomic_t othershadit;  // set when the shell had the terminal

// The part of the screen the terminal has room for: until a resize all of
// it, as the window was found to fit at the start, so that a run never
// resized sends what it always sent; after one, the terminal's size up to
// 80 by 24, and cells outside it are not sent.
static int viewcols = screencols, viewrows = screenrows;
static auto viewmask = [] {  // per word of a row, the columns in view
    std::array<uint64_t, dirtywords> m;
    m.fill(~uint64_t(0));
    return m;
}();
static int seencols, seenrows;  // the terminal's size when last asked

// ---- Bytes out ----

static char out[1 << 16];
static size_t used;

static bool gone;  // nobody reads standard output any more

// The one place where bytes leave for the terminal.
static void writeall(const char *p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(STDOUT_FILENO, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EPIPE || errno == EIO || errno == ENXIO)) gone = true;
        if (w <= 0) return;  // a closed or hung-up terminal loses the picture, not the run
        p += w;
        n -= size_t(w);
    }
}

static void writeout() {
    writeall(out, used);
    used = 0;
}

bool consolegone() { return gone; }

bool consoleisterminal() { return isatty(STDOUT_FILENO); }

void consolesize(int *cols, int *rows) {
    struct winsize ws;
    const bool known = isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 &&
                       ws.ws_col > 0 && ws.ws_row > 0;
    *cols = known ? ws.ws_col : 80;
    *rows = known ? ws.ws_row : 24;
}

// Room for n more bytes; every sequence below needs fewer than 16.
static char *room(size_t n) {
    if (used + n > sizeof out) writeout();
    return out + used;
}

static void emit(const char *s, size_t n) {
    if (n > sizeof out) {
        writeout();
        return writeall(s, n);
    }
    std::memcpy(room(n), s, n);
    used += n;
}

static char *number(char *p, int n) {
    if (n >= 100) *p++ = char('0' + n / 100);
    if (n >= 10) *p++ = char('0' + n / 10 % 10);
    *p++ = char('0' + n % 10);
    return p;
}

static int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// ESC [ n final, with n left out when it is 1.
static void csi(int n, char final) {
    char *p = room(16), *q = p;
    *q++ = '\033';
    *q++ = '[';
    if (n != 1) q = number(q, n);
    *q++ = final;
    used += size_t(q - p);
}

static int csicost(int n) { return n == 1 ? 3 : 3 + digits(n); }

// CUP to a 0-based position, the row or column left out where it is 1.
static void cup(int row, int col, bool full) {
    char *p = room(16), *q = p;
    *q++ = '\033';
    *q++ = '[';
    if (full || row > 0 || col > 0) q = number(q, row + 1);
    if (full || col > 0) {
        *q++ = ';';
        q = number(q, col + 1);
    }
    *q++ = 'H';
    used += size_t(q - p);
}

static int cupcost(int row, int col) {
    if (col == 0) return row == 0 ? 3 : 3 + digits(row + 1);
    return 4 + digits(row + 1) + digits(col + 1);
}

static void sgr(cell attr) {
    emit(attr ? "\033[1m" : "\033[0m", 4);
    scr.tattr = attr;
}

// ---- Cursor moves ----

// Cells [from, to) of a row can be sent again in place of a move: all
// known, all already shown, all in the terminal's attribute.
static bool canresend(int row, int from, int to) {
    for (int c = from; c < to; c++) {
        cell v = scr.shown[row][c];
        if (v == unknown || v != scr.want[row][c] || (v & bright) != scr.tattr) return false;
    }
    return true;
}

namespace {

// A move along one row from a known column.
struct hmove {
    enum { none, resend, forward, back, backspace } kind = none;
    int cost = 0;
};

}  // namespace

static hmove across(int row, int from, int to) {
    hmove m;
    int n = to - from;
    if (n > 0) {
        m.kind = hmove::forward;
        m.cost = csicost(n);
        if (n < m.cost && canresend(row, from, to)) {
            m.kind = hmove::resend;
            m.cost = n;
        }
    } else if (n < 0) {
        m.kind = hmove::back;
        m.cost = csicost(-n);
        if (-n < m.cost) {
            m.kind = hmove::backspace;
            m.cost = -n;
        }
    }
    return m;
}

static void doacross(int row, int from, int to, hmove m) {
    switch (m.kind) {
        case hmove::none:
            break;
        case hmove::resend: {
            char *p = room(16);
            for (int c = from; c < to; c++) *p++ = char(scr.shown[row][c] & 0xFF);
            used += size_t(to - from);
            break;
        }
        case hmove::forward:
            csi(to - from, 'C');
            break;
        case hmove::back:
            csi(from - to, 'D');
            break;
        case hmove::backspace:
            emit("\b\b\b", size_t(from - to));
            break;
    }
}

// Puts the terminal's cursor at a 0-based position by the cheapest of:
// CUP; along the row; CR and along; CR LF and along (one row down); CUU or
// CUD and along, with a CR first where the column is not known.
static void moveto(int row, int col) {
    if (scr.trow == row && scr.tcol == col) return;
    enum { bycup, along, cralong, crlf, vertical, crvertical } best = bycup;
    int cost = cupcost(row, col);
    hmove h, hbest;
    const int dr = row - scr.trow;
    if (scr.trow >= 0) {
        if (dr == 0 && scr.tcol >= 0 && (h = across(row, scr.tcol, col)).cost < cost) {
            best = along, cost = h.cost, hbest = h;
        }
        hmove h0 = across(row, 0, col);
        if (dr == 0 && 1 + h0.cost < cost) best = cralong, cost = 1 + h0.cost, hbest = h0;
        if (dr == 1 && 2 + h0.cost < cost) best = crlf, cost = 2 + h0.cost, hbest = h0;
        if (dr != 0) {
            const int v = csicost(dr < 0 ? -dr : dr);
            if (scr.tcol >= 0 && v + (h = across(row, scr.tcol, col)).cost < cost) {
                best = vertical, cost = v + h.cost, hbest = h;
            }
            if (v + 1 + h0.cost < cost) best = crvertical, cost = v + 1 + h0.cost, hbest = h0;
        }
    }
    switch (best) {
        case bycup:
            cup(row, col, false);
            break;
        case along:
            doacross(row, scr.tcol, col, hbest);
            break;
        case cralong:
            emit("\r", 1);
            doacross(row, 0, col, hbest);
            break;
        // LF moves down one row; CR first so that it lands in column 1 with
        // or without the terminal adding a CR of its own.
        case crlf:
            emit("\r\n", 2);
            doacross(row, 0, col, hbest);
            break;
        case vertical:
            csi(dr < 0 ? -dr : dr, dr < 0 ? 'A' : 'B');
            doacross(row, scr.tcol, col, hbest);
            break;
        case crvertical:
            emit("\r", 1);
            csi(dr < 0 ? -dr : dr, dr < 0 ? 'A' : 'B');
            doacross(row, 0, col, hbest);
            break;
    }
    scr.trow = row;
    scr.tcol = col;
}

// ---- Sending the picture ----

static void sendcell(int row, int col) {
    const cell v = scr.want[row][col];
    moveto(row, col);
    if ((v & bright) != scr.tattr) sgr(v & bright);
    *room(1) = char(v & 0xFF);
    used++;
    scr.shown[row][col] = v;
    scr.tcol = col + 1 < viewcols ? col + 1 : -1;  // the last column leaves a pending wrap
}

static void erasescreen() {
    emit("\033[2J", 4);
    for (auto &row : scr.shown)
        for (cell &v : row) v = blank;
    scr.anyunknown = false;
    scr.tcol = -1;  // whether ED ends a pending wrap differs between terminals
}

// After a clrscr, erasing is worth it when fewer cells are left to send.
static bool erasepays() {
    if (scr.anyunknown) return true;
    int differ = 0, nonblank = 0;
    for (int r = 0; r < screenrows; r++) {
        for (int c = 0; c < screencols; c++) {
            const cell v = scr.want[r][c];
            differ += v != scr.shown[r][c];
            nonblank += v != blank;
        }
    }
    return 4 + nonblank < differ;
}

// Every cell to be looked at by the next send.
static void markalldirty() {
    for (auto &row : scr.dirty)
        for (int w = 0; w < dirtywords; w++)
            row[w] =
                w + 1 < dirtywords ? ~uint64_t(0) : ~uint64_t(0) >> (64 * dirtywords - screencols);
}

// Others wrote to the terminal (the shell, while we were stopped): draw
// it all again, on a cleared screen once we have cleared it ourselves.
static void forgetterminal() {
    for (auto &row : scr.shown)
        for (cell &v : row) v = unknown;
    markalldirty();
    scr.anyunknown = true;
    scr.cleared = scr.cleared || scr.evercleared;
    scr.trow = scr.tcol = -1;
    scr.tattr = unknown;
}

// sendcell where the buffer has room for a whole row of cells (each well
// under 24 bytes), so nothing is written out in between, as room() would
// not either. On along the row, the move is CUF or, for up to three
// cells, the cells again: the cost rules of moveto choose no other there
// (CR first costs more, CUP at least 6), so the search is left out. Few
// branches: which way a cell goes is as unpredictable as the snails.
constexpr size_t rowroom = screencols * 24;

namespace {

struct sequence {
    char s[8];
    size_t n;
};

}  // namespace

// CUF n for every n on a row.
static const auto cuf = [] {
    struct {
        sequence at[screencols + 1];
    } t{};
    for (int n = 1; n <= screencols; n++) {
        char *q = t.at[n].s;
        *q++ = '\033';
        *q++ = '[';
        if (n != 1) q = number(q, n);
        *q++ = 'C';
        t.at[n].n = size_t(q - t.at[n].s);
    }
    return t;
}();

// The cells of send (bits for the columns from base on) of a row, with
// the terminal's cursor, attribute and the buffer's end kept in locals:
// a byte stored through a char pointer could be any of them otherwise.
static void sendrow(int row, int base, uint64_t send) {
    const cell *want = scr.want[row];
    cell *shown = scr.shown[row];
    char *p = out + used;
    int tcol = scr.trow == row ? scr.tcol : -1;
    cell tattr = scr.tattr;
    const int cols = viewcols;
    for (; send; send &= send - 1) {
        const int col = base + lowestbit(send), n = col - tcol;
        const cell v = want[col];
        if (tcol < 0 || n < 0) {
            used = size_t(p - out);
            if (scr.trow == row) scr.tcol = tcol;
            scr.tattr = tattr;
            moveto(row, col);
            p = out + used;
        } else if (n > 0) {
            bool again = n <= 3;
            for (int c = tcol; again && c < col; c++) {
                const cell u = shown[c];
                again = u != unknown && u == want[c] && (u & bright) == tattr;
            }
            if (again) {
                for (int c = tcol; c < col; c++) *p++ = char(shown[c] & 0xFF);
            } else {
                std::memcpy(p, cuf.at[n].s, sizeof cuf.at[n].s);
                p += cuf.at[n].n;
            }
        }
        const cell attr = v & bright;
        const char sgrseq[4] = {'\033', '[', char('0' + (attr >> 8)), 'm'};
        std::memcpy(p, sgrseq, 4);
        p += attr != tattr ? 4 : 0;
        tattr = attr;
        *p++ = char(v & 0xFF);
        shown[col] = v;
        tcol = col + 1 < cols ? col + 1 : -1;  // the last column leaves a pending wrap
        scr.trow = row;
    }
    used = size_t(p - out);
    if (scr.trow == row) scr.tcol = tcol;
    scr.tattr = tattr;
}

// A bit for each of n cells (a multiple of 16) where a and b differ.
static uint64_t differing(const cell *a, const cell *b, int n) {
    uint64_t m = 0;
#ifdef __SSE2__
    for (int i = 0; i < n; i += 16) {
        auto at = [](const cell *v) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(v));
        };
        const __m128i lo = _mm_cmpeq_epi16(at(a + i), at(b + i));
        const __m128i hi = _mm_cmpeq_epi16(at(a + i + 8), at(b + i + 8));
        const auto same = unsigned(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
        m |= uint64_t(~same & 0xFFFF) << i;
    }
#else
    for (int i = 0; i < n; i++) m |= uint64_t(a[i] != b[i]) << i;
#endif
    return m;
}
static_assert(screencols % 16 == 0, "differing takes 16 cells at a time");

static void setview(int cols, int rows) {
    viewcols = cols;
    viewrows = rows;
    for (int w = 0; w < dirtywords; w++) {
        const int n = std::clamp(cols - 64 * w, 0, 64);
        viewmask[w] = n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
    }
}

// The view follows the terminal's size when that differs from the last
// one seen, or always after a SIGWINCH.
static void newsize(bool always) {
    int cols, rows;
    consolesize(&cols, &rows);
    const bool differs = cols != seencols || rows != seenrows;
    seencols = cols;
    seenrows = rows;
    if (differs || always) setview(std::min(cols, screencols), std::min(rows, screenrows));
}

// Sends every drawn cell that the terminal does not show yet, in row order.
static void sendchanges() {
    // A resize has moved or cut what the terminal showed, each kind of
    // terminal in its own way, so all is drawn again, as far as it fits.
    // After Ctrl-Z the size is asked again: a resize while we were stopped
    // signalled the shell only.
    bool again = false;
    if (othershadit) {
        othershadit = 0;
        again = true;
    }
    if (resizesignalled()) {
        newsize(true);
        again = true;
    } else if (again) {
        newsize(false);
    }
    if (again) forgetterminal();
    if (scr.cleared) {
        scr.cleared = false;
        if (erasepays()) erasescreen();
    }
    for (int r = 0; r < screenrows; r++) {
        for (int w = 0; w < dirtywords; w++) {
            // Of the drawn cells, those that differ.
            uint64_t send = scr.dirty[r][w];
            if (!send) continue;
            send &= differing(scr.want[r] + w * 64, scr.shown[r] + w * 64,
                              w + 1 < dirtywords ? 64 : screencols - w * 64);
            send &= r < viewrows ? viewmask[w] : 0;
            scr.dirty[r][w] = 0;
            if (used + rowroom <= sizeof out) {
                sendrow(r, w * 64, send);
                continue;
            }
            for (; send; send &= send - 1) sendcell(r, w * 64 + lowestbit(send));
        }
    }
}

// The terminal's cursor where the program's is, for text that others
// write from there: only needed while the cursor is visible.
static void placecursor() {
    const cursorstate &a = scr.at;
    const int last = screencols - 1;
    if (a.wrap && scr.want[a.row][last] != unknown && last < viewcols && a.row < viewrows) {
        // Sending the row's last cell again leaves the same pending wrap.
        cup(a.row, last, true);
        scr.trow = a.row;
        scr.tcol = last;
        scr.shown[a.row][last] = unknown;
        sendcell(a.row, last);
        return;
    }
    if (scr.trow == a.row && scr.tcol == a.col && !a.wrap) return;
    // Always the full form, so the place of what follows reads plainly.
    cup(a.row, a.col, true);
    scr.trow = a.row;
    scr.tcol = a.col;
}

// Text that others write after the picture is in the default attribute.
static void sendall() {
    sendchanges();
    if (scr.tattr != 0) sgr(0);
    if (!open_ && scr.moved) {
        placecursor();
        if (scr.tattr != 0) sgr(0);
        scr.moved = false;
    }
}

// Into a file or /dev/null nobody watches the picture as it goes, so the
// bytes are written a buffer at a time, as stdio would, and not at every
// keyboard test; the stream stays the same byte for byte. A pipe or a
// terminal gets them at once.
static bool deferwrites() {
#ifdef QUIB_HAVE_FPENDING
    static const bool defer = [] {
        struct stat st;
        return !isatty(STDOUT_FILENO) && fstat(STDOUT_FILENO, &st) == 0 &&
               (S_ISREG(st.st_mode) || S_ISCHR(st.st_mode));
    }();
    return defer;
#else
    return false;
#endif
}

static void flushconsole(bool now) {
    const bool defer = !now && deferwrites();
#ifdef QUIB_HAVE_FPENDING
    // What stdio holds came after what we hold.
    if (defer && __fpending(stdout) > 0) writeout();
#endif
    std::fflush(stdout);
    sendall();
    if (!defer || used > sizeof out / 2) writeout();
}

void consoleflush() { flushconsole(false); }

// Sequences that are not part of the picture go out after it.
static void passthrough(const char *s, size_t n) {
    sendall();
    emit(s, n);
}

// ---- Drawing ----

// Marked whether it changes or not: a send compares the cells anyway, and
// the field's cells nearly always change, so reading the old one first
// only makes the drawing wait for it.
static void markcell(int row, int col, cell v) {
    scr.want[row][col] = v;
    scr.dirty[row][col >> 6] |= uint64_t(1) << (col & 63);
}

// What the terminal would do at the bottom with a pending wrap: the
// screen moves up a row. Sent at once, so that cells it moves stay right.
static void scrollup() {
    const bool inview = viewcols == screencols && viewrows == screenrows;
    if (inview) {
        sendchanges();
        cup(screenrows - 1, 0, false);
        emit("\n", 1);
    }
    std::memmove(scr.shown[0], scr.shown[1], sizeof scr.shown - sizeof scr.shown[0]);
    std::memmove(scr.want[0], scr.want[1], sizeof scr.want - sizeof scr.want[0]);
    for (int c = 0; c < screencols; c++) {
        scr.shown[screenrows - 1][c] = scr.want[screenrows - 1][c] = blank;
    }
    scr.trow = screenrows - 1;
    scr.tcol = 0;
    // A smaller terminal would move other rows: it is drawn again instead.
    if (!inview) forgetterminal();
}

static void draw(unsigned char ch) {
    cursorstate &a = scr.at;
    if (a.wrap) {
        a.wrap = false;
        a.col = 0;
        if (a.row == screenrows - 1)
            scrollup();
        else
            a.row++;
    }
    markcell(a.row, a.col, cell(ch));
    if (a.col == screencols - 1)
        a.wrap = true;
    else
        a.col++;
}

void gotoxy(int col, int row) {
    // As a terminal takes CUP: out-of-range values go to the nearest edge.
    scr.at.col = col < 1 ? 0 : col > screencols ? screencols - 1 : col - 1;
    scr.at.row = row < 1 ? 0 : row > screenrows ? screenrows - 1 : row - 1;
    scr.at.wrap = false;
    scr.moved = true;
}

void putchars(int c, int n) {
    cursorstate &a = scr.at;
    // Within the row and short of its last column the cells are set in one
    // go; the rest, with its wrap, as single characters.
    if (!a.wrap && n > 0) {
        const int k = std::min(n, screencols - 1 - a.col);
        const cell v = cell((unsigned char)c);
        for (int i = 0; i < k; i++) markcell(a.row, a.col + i, v);
        a.col += k;
        n -= k;
    }
    for (; n > 0; n--) draw((unsigned char)c);
    scr.moved = true;
}

void putcell(int col, int row, int c, bool brightcell) {
    cursorstate &a = scr.at;
    const int r = row < 1 ? 0 : row > screenrows ? screenrows - 1 : row - 1;
    const int k = col < 1 ? 0 : col > screencols ? screencols - 1 : col - 1;
    markcell(r, k, cell((unsigned char)c | (brightcell ? bright : 0)));
    a.row = r;
    a.wrap = k == screencols - 1;
    a.col = a.wrap ? k : k + 1;
    scr.moved = true;
}

void cputs(const char *s) {
    for (; *s; s++) draw((unsigned char)*s);
    scr.moved = true;
}

void clrscr() {
    for (auto &row : scr.want)
        for (cell &v : row) v = blank;
    markalldirty();
    scr.at.row = scr.at.col = 0;
    scr.at.wrap = false;
    scr.cleared = scr.evercleared = true;
    scr.moved = true;
}

// ---- The terminal's mode ----

// The terminal as we found it, and whether we have changed it.
static struct termios saved;
static volatile sig_atomic_t changed;
static volatile sig_atomic_t shownfield;

// Keys typed at us, the one that stopped the run among them, are ours:
// left in the terminal they would go to the shell as a command. Input on a
// pipe or a file is no terminal's and stays.
static void putback(const struct termios &mode) {
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    tcflush(STDIN_FILENO, TCIFLUSH);
}

static void restoreterminal() {
    if (changed) putback(saved);
    changed = 0;
}

static void rawterminal() {
    struct termios t = saved;
    t.c_lflag &= tcflag_t(~(ICANON | ECHO));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0) changed = 1;
}

static const char showcursor[] = "\033[?25h";
static const char hidecursor[] = "\033[?25l";

// The terminal back as it was found, for a fatal signal or Ctrl-Z; only
// async-signal-safe calls.
static void giveback() {
    if (changed) putback(saved);
    changed = 0;
    if (::write(STDOUT_FILENO, showcursor, sizeof showcursor - 1) < 0) {
    }
}

// Continuing after Ctrl-Z while the field is shown.
static void takeback() {
    if (shownfield) othershadit = 1;
    if (shownfield && isatty(STDIN_FILENO)) {
        rawterminal();
        if (::write(STDOUT_FILENO, hidecursor, sizeof hidecursor - 1) < 0) {
        }
    }
}

static void atend() { consoleclose(); }

void consoleopen() {
    static bool registered;
    if (!registered) {
        registered = true;
        std::atexit(atend);
        catchterminalsignals(giveback, takeback);
        // Elsewhere a stray SIGWINCH must not change what is written.
        if (consoleisterminal()) catchresize();
    }
    consolesize(&seencols, &seenrows);
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) rawterminal();
    passthrough(hidecursor, sizeof hidecursor - 1);
    open_ = true;
    shownfield = 1;
}

void consoleclose() {
    const bool wasopen = open_;
    open_ = false;
    shownfield = 0;
    if (wasopen) passthrough(showcursor, sizeof showcursor - 1);
    flushconsole(true);
    restoreterminal();
}

int getch() {
    flushconsole(true);
    if (!isatty(STDIN_FILENO)) return 0;
    struct termios before;
    bool raw = false;
    if (tcgetattr(STDIN_FILENO, &before) == 0) {
        struct termios t = before;
        t.c_lflag &= tcflag_t(~(ICANON | ECHO));
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        raw = tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
    }
    unsigned char c = 0;
    ssize_t n = 0;
    // A stop signal ends the wait, as it ends every other.
    while (waitinput(STDIN_FILENO) && (n = ::read(STDIN_FILENO, &c, 1)) < 0 && errno == EINTR) {
    }
    if (raw) putback(before);
    return n == 1 ? c : 0;
}

}  // namespace quib
