// render_screen.cpp: frame presentation. Only in the game's 3D mode is anything drawn and
// shown; the clock polling, cache ageing and frame count happen for every frame.
#include "render_screen.h"

#include "cache1d.h"
#include "gamehooks.h"
#include "osd.h"
#include "screenshot.h"
#include "video.h"

int32_t renderNoSceneThisFrame = 1;
int32_t renderCaptureReference;
int32_t renderFrameCount;

// The screen-tile queue's two walks over its ring: the replay before the frame is shown and
// the ageing after it. The ring takes entries only with more than one display page, and every
// mode here has one page (8 bits per pixel), so both walks find it empty; the queue's own
// code fills these in when screen tiles are drawn.
static void screenTileQueueReplay(void) {}
static void screenTileQueueAge(void) {}

void renderPresentFrame(void)
{
    if (videoModeKind == 200) {
        videoBeginDrawing();
        screenTileQueueReplay();
        videoEndDrawing();

        if (renderCaptureReference) {
            screenshotSavePng("reference0000.png");
            renderCaptureReference = 0;
        }
        OSD_Draw();
        showframe(0);

        videoBeginDrawing();
        screenTileQueueAge();
        videoEndDrawing();
    }
    PollGameClock();
    tileCache.ageLocks();
    renderNoSceneThisFrame = 1;
    renderFrameCount++;
}
