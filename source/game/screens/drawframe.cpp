// drawframe.cpp: frame drawing. The fraction moves in steps of one display refresh, so
// every refresh shows a distinct, evenly spaced state between two tics.
#include "drawframe.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "demofile.h"
#include "energytiles.h"
#include "gamecvars.h"
#include "gameglobals.h"
#include "gamekeys.h"
#include "mainloop.h"
#include "palette.h"
#include "render_screen.h"
#include "render_text.h"
#include "render_view.h"
#include "screentext.h"
#include "status.h"
#include "timer.h"
#include "video.h"

// The rate in frames per second from the last window of at least 1000 ms; it stays 0 until the
// first window closes.
float fFrameRate;
char  frameRateText[64];

namespace {

// A negative value means no frame has been timed yet, so the first call counts a time of 0 ms.
double  lastFrameTime = -1.0;
double  windowTotal;
int32_t framesCounted;

}  // namespace

// Counts whole display refreshes in the elapsed time, then converts them to a share of a tic. For
// example, r = 60 and e = 131072 give frames = 131072·60/(120·65536) = 1 and f = 1·30·65536/60 =
// 32768, half of 65536. A negative elapsed time clamps to 0, and one past a full tic clamps to
// 65536.
int32_t InterpolationFraction(int64_t ticksSinceTicFixed, int32_t refreshHz)
{
    const int64_t r      = refreshHz > 0 ? refreshHz : 60;
    const int64_t e      = ticksSinceTicFixed >> 16;   // 16.16 ticks
    const int64_t frames = (e * r) / (int64_t(120) * 65536);
    const int64_t f      = frames * (int64_t(30) * 65536) / r;
    return int32_t(f < 0 ? 0 : f > 65536 ? 65536 : f);
}

int32_t FrameFraction(void)
{
    // In these modes the picture shows the latest tic as it is, with no blending.
    if (bDemoRecording || bDemoPlayback || nHeadSceneState || bChaseCamera || bPaused) return 65536;
    // A fractional rate is truncated, and a rate below 1 is treated as 60.
    const int32_t hz = refreshRate >= 1.0 ? int32_t(refreshRate) : 60;
    return InterpolationFraction(engineClock.timerFixedCount - lastTicClock.timerFixedCount, hz);
}

void UpdateFrameRate(double now)
{
    const double d = lastFrameTime < 0 ? 0.0 : now - lastFrameTime;
    windowTotal += d;
    // A negative delta skips the drawing and the counting, but lastFrameTime still moves on.
    if (d >= 0) {
        if (r_showfps) {
            snprintf(frameRateText, sizeof frameRateText, "%.1f ms, %5.1f fps", d, double(fFrameRate));
            // At widths up to 640 the small font is used at 4 pixels per character, otherwise 8,
            // so the line ends at the view window's right edge.
            const int32_t small = xdim <= 640;
            const int32_t width = int32_t(strlen(frameRateText)) * (small ? 4 : 8);
            const int32_t x     = viewWindowX2 - width + 1, y = viewWindowY1 + 2;
            // The black copy is drawn first, one pixel lower and to the right, as a shadow; the
            // visible copy turns red below 35 fps.
            renderPrintText(x, y, colorBlack, -1, frameRateText, uint8_t(small));
            renderPrintText(x - 1, y - 1, fFrameRate < 35.0f ? colorRed : colorWhite, -1, frameRateText,
                            uint8_t(small));
        }
        if (windowTotal >= 1000.0) {
            fFrameRate    = float(framesCounted * 1000.0 / windowTotal);
            windowTotal   = 0;
            // The count restarts at 1 rather than 0.
            framesCounted = 1;
        } else {
            framesCounted++;
        }
    }
    lastFrameTime = now;
}

void DrawGameFrame(void)
{
    // The last level's energy walls and countdown clock move with every frame drawn, not
    // only with the tics.
    if (nCurrentLevel == 20) {
        AnimateEnergyTile();
        DrawLastLevelClock();
    }
    // The FPS line is drawn after the view and before the page is presented, so it shows on this
    // same frame.
    RenderGameView(FrameFraction());
    if (bPaused) DrawGameText((320 - GetGameTextWidth("PAUSED")) / 2, 100, "PAUSED", 0);
    UpdateFrameRate(timerGetMillisecondsF());
    renderPresentFrame();
}
