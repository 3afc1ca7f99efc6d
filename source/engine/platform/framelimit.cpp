// framelimit.cpp: the engine cvar table with its change handler, and the frame limiter:
// frames are due once per period of the high-resolution counter, and a late frame gives
// one due answer, not one per period missed.
#include "framelimit.h"

#include <strings.h>

#include "events.h"
#include "input.h"
#include "osd.h"
#include "timer.h"
#include "video.h"

int32_t  r_borderless = 2;
int32_t  r_displayindex;
int32_t  r_usenewaspect = 1;
uint32_t r_screenaspect;
int32_t  r_fpgrouscan = 1;
int32_t  r_novoxmips = 1;
int32_t  r_voxels = 1;
int32_t  r_maxfps = -1;
int32_t  r_maxfpsoffset;
int32_t  r_tror_nomaskpass = 1;
int32_t  r_windowpositioning;
float    vid_gamma = 1.0f;
float    vid_contrast = 1.0f;
float    vid_brightness = 0.0f;

// In counts of timerGetCounter.
static uint64_t framePeriod;
static uint64_t periodInForce;
static uint64_t nextFrameTime;

static OsdCvar engineCvars[] = {
    {"lz4compressionlevel", "adjust LZ4 compression level used for savegames", &lz4compressionlevel, CVAR_INT, 1, 32},
    {"r_borderless", "borderless windowed mode: 0: never  1: always  2: if resolution matches desktop", &r_borderless,
     CVAR_INT, 0, 2},
    {"r_displayindex", "index of output display", &r_displayindex, CVAR_INT, 0, 10},
    {"r_usenewaspect", "enable/disable new screen aspect ratio determination code", &r_usenewaspect, CVAR_BOOL, 0, 1},
    {"r_screenaspect", "if using r_usenewaspect and in fullscreen, screen aspect ratio in the form XXYY, e.g. 1609 for 16:9",
     &r_screenaspect, CVAR_UINT, 0, 9999},
    {"r_fpgrouscan", "use floating-point numbers for slope rendering", &r_fpgrouscan, CVAR_BOOL, 0, 1},
    {"r_novoxmips", "turn off/on the use of mipmaps when rendering 8-bit voxels", &r_novoxmips, CVAR_BOOL, 0, 1},
    {"r_voxels", "enable/disable automatic sprite->voxel rendering", &r_voxels, CVAR_BOOL, 0, 1},
    {"r_maxfps", "limit the frame rate", &r_maxfps, CVAR_INT | CVAR_FUNCPTR, -1, 1000},
    {"r_maxfpsoffset", "menu-controlled offset for r_maxfps", &r_maxfpsoffset, CVAR_INT | CVAR_FUNCPTR, -10, 10},
    {"r_tror_nomaskpass", "enable/disable additional pass in TROR software rendering", &r_tror_nomaskpass, CVAR_BOOL,
     0, 1},
    {"r_windowpositioning", "enable/disable window position memory", &r_windowpositioning, CVAR_BOOL, 0, 1},
    {"vid_gamma", "adjusts gamma component of gamma ramp", &vid_gamma, CVAR_FLOAT | CVAR_FUNCPTR, 0, 10},
    {"vid_contrast", "adjusts contrast component of gamma ramp", &vid_contrast, CVAR_FLOAT | CVAR_FUNCPTR, 0, 10},
    {"vid_brightness", "adjusts brightness component of gamma ramp", &vid_brightness, CVAR_FLOAT | CVAR_FUNCPTR, -10,
     10},
};
static_assert(sizeof engineCvars / sizeof *engineCvars == 15);

int32_t engineRegisterCvars(void)
{
    for (OsdCvar &cvar : engineCvars)
        OSD_RegisterCvar(&cvar, (cvar.flags & CVAR_FUNCPTR) ? engineCvarCallback : OSD_CvarCommand);
    for (int32_t i = 0; i < 256; i++) keyRemap[i] = uint8_t(i);
    return 0;
}

// Counts per frame. A rate the game's own ranges allow but that has no meaning (a sum of
// r_maxfps and r_maxfpsoffset of 0 or below, a refresh rate that is not a positive
// number) or a period shorter than one count gives 0: no pacing at all.
static uint64_t engineComputeFramePeriod(void)
{
    uint64_t const freq = timerGetFreq();
    if (r_maxfps == -1) {
        double const period = refreshRate > 0.0 ? double(freq) / refreshRate : 0.0;
        return period >= 1.0 && period < 18446744073709551616.0 ? uint64_t(period) : 0;
    }
    int32_t const rate = r_maxfps + r_maxfpsoffset;
    return rate > 0 ? freq / uint64_t(rate) : 0;
}

int32_t engineFrameDue(void)
{
    if (r_maxfps == 0) return 1;

    framePeriod = engineComputeFramePeriod();
    if (framePeriod != periodInForce) {
        nextFrameTime = timerGetCounter() + framePeriod;
        periodInForce = framePeriod;
    }

    handleEvents();

    uint64_t const now = timerGetCounter();
    if (!framePeriod) return 1;
    if (nextFrameTime - now <= framePeriod) return 0;

    // Due: step the next frame time to within one period after now. Steps are counted, not
    // walked, so a long stall costs nothing; a counter that went back (a change of
    // sys_timer back end) starts afresh from now.
    int64_t const late = int64_t(now - nextFrameTime);
    if (late > 0) {
        uint64_t const steps = uint64_t(late) / framePeriod + (uint64_t(late) % framePeriod != 0);
        nextFrameTime += steps * framePeriod;
    } else {
        nextFrameTime = now + framePeriod;
    }
    return 1;
}

int32_t engineCvarCallback(const OsdFuncParm *parm)
{
    int32_t const result = OSD_CvarCommand(parm);
    if (result) return result;

    const char *name = parm->name;
    if (!strcasecmp(name, "vid_gamma") || !strcasecmp(name, "vid_brightness") || !strcasecmp(name, "vid_contrast")) {
        float const g = (vid_gamma - 1.0f) * 10.0f;
        int32_t const level = !(g >= 0.0f) ? 0 : g >= 15.0f ? 15 : int32_t(g);
        if (videoSetBrightness) videoSetBrightness(uint8_t(level));
    } else if (!strcasecmp(name, "r_maxfps") || !strcasecmp(name, "r_maxfpsoffset")) {
        if (r_maxfps > 0) r_maxfps = r_maxfps < 30 ? 30 : r_maxfps > 1000 ? 1000 : r_maxfps;
        framePeriod = r_maxfps ? engineComputeFramePeriod() : 0;
    }
    return result;
}
