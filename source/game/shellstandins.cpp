// shellstandins.cpp: weak stand-ins (see shellstandins.h): a status message goes nowhere until
// the status bar exists; the view is drawn from the level's start until the view module does it.
#include "shellstandins.h"

#include "drawframe.h"
#include "levelload.h"
#include "render_masked.h"
#include "render_pass.h"
#include "viewwindow.h"
#include "worldhooks.h"

#define DZ_WEAK __attribute__((weak))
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

// Until the weapons module fires them, a bullet is whatever the world's bullet hook makes (none
// when it is not set); until the objects exist, no object.
DZ_WEAK int32_t BuildBullet(int32_t sprite, int32_t type, int32_t xOffset, int32_t yOffset, int32_t zOffset,
                            int32_t angle, int32_t target, int32_t multiplier)
{
    if (!worldHooks.buildBullet) return -1;
    return worldHooks.buildBullet(sprite, type, xOffset, yOffset, zOffset, angle, target, multiplier);
}
DZ_WEAK void    SetBulletTarget(int32_t, int32_t) {}
DZ_WEAK int32_t BuildObject(int32_t, int32_t, int32_t) { return -1; }
