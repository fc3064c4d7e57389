// The recording window: drawing only marks the framebuffer changed, and a
// frame is taken where the display frames its picture or when the program
// asks. A write
// failure stops the recording; the run goes on, and gifstop reports it.
#include "platform/gifwindow.h"

#include "platform/gifwriter.h"
#include "platform/graphics.h"

namespace quib {

static gifwriter *recording;
static bool changed;  // drawn since the last frame, or since gifframes
static bool frames;   // frames taken so far
static int keydelay;  // 0: framed points take no frame
static const char *failure;
static bool stopped;
static gifoutcome outcome = gifempty;

bool gifstart(const char *name, const char **why) {
    recording = gifopen(name, why);
    stopped = false;
    frames = false;
    failure = nullptr;
    return recording != nullptr;
}

void gifframes(int delaycs) {
    keydelay = delaycs;
    changed = false;
}

void gifshot(int delaycs) {
    if (!recording || failure || !changed) return;
    changed = false;
    if (!gifframe(recording, framebuffer, delaycs, &failure)) return;
    frames = true;
}

gifoutcome gifstop(const char **why) {
    if (!stopped && recording) {
        stopped = true;
        keydelay = 0;
        const char *reason = failure;
        if (!frames && !failure) {
            // Nothing to show: gifclose refuses and leaves no file.
            gifclose(recording, &reason);
            outcome = gifempty;
        } else {
            outcome = gifclose(recording, &reason) ? gifwritten : giffailed;
        }
        recording = nullptr;
        failure = outcome == giffailed ? reason : nullptr;
    }
    *why = failure;
    return outcome;
}

static bool openwindow(const char **) { return true; }
static void drawn() { changed = true; }
static void closewindow() {
    const char *why;
    gifstop(&why);
}

static void framed() {
    if (keydelay) gifshot(keydelay);
}

const graphicswindow screenwindow = {openwindow, drawn, closewindow, framed};

}  // namespace quib
