// shellstandins.cpp: weak stand-ins (see shellstandins.h). The cvar variables hold their
// defaults; a status message goes nowhere until the status bar exists.
#include "shellstandins.h"

#include "drawframe.h"
#include "levelload.h"
#include "render_masked.h"
#include "render_pass.h"
#include "viewwindow.h"

#define DZ_WEAK __attribute__((weak))
DZ_WEAK int32_t crosshair, cl_autorun, cl_runmode, fov;
DZ_WEAK int32_t in_aimmode, in_mousebias, in_mousedeadzone, in_mouseflip, in_mousemode;
DZ_WEAK int32_t mus_enabled, mus_volume, r_showfps, r_precache;
DZ_WEAK int32_t snd_enabled, snd_fxvolume, snd_mixrate, snd_numchannels, snd_numvoices;
DZ_WEAK int32_t nScreenSize, bFullScreenView;
DZ_WEAK int32_t nGammaLevel = 2;

DZ_WEAK void status_ShowMessage(const char *, int32_t) {}

// The view until the view module arrives: the rooms from the level's start position inside
// the game window, with its border.
DZ_WEAK void RenderGameView(int32_t)
{
    DrawBorderIfNeeded();
    if (levelStart.sector < 0) return;
    renderDrawSectors(levelStart.x, levelStart.y, levelStart.z - (32 << 8), levelStart.angle << 16, 92 << 16,
                      levelStart.sector);
    renderDrawSpritesAndMaskedWalls();
}
