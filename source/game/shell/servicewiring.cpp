// servicewiring.cpp: where the calls of lower modules go in the program. The player's sounds go
// through the game's sound front end (at a sprite, at a point, or on the local channel), its
// tint to the palette, its flash to the lighting, its view sector's water ambience to the
// ambience, its look, aim and weapon keys to the pressed set; the camera, the view and the map
// are the game view's. The sounds are heard from the view camera, and the sequences draw on
// the screen through the HUD tiles. The tic's palette decay, talking head, status bar, chase
// camera and last-level countdown, the level start's map reset and the music fade's waits are
// the screens'.
#include "servicewiring.h"

#include <cstring>

#include "control.h"
#include "gamecvars.h"
#include "gamefuncs.h"
#include "gameview.h"
#include "lighting.h"
#include "mapview.h"
#include "palfx.h"
#include "player.h"
#include "screenservices.h"
#include "screentext.h"
#include "sequence.h"
#include "sound.h"
#include "status.h"
#include "talkinghead.h"

int32_t StaticSoundIndex(const char *name)
{
    for (int32_t i = 0; i < kStaticSoundCount; i++)
        if (!strcmp(kStaticSoundNames[i], name)) return i;
    return -1;
}

namespace {

// The static sound's number, -1 when the name is not a static sound
// or sound is off (nothing was loaded).
int32_t staticNumber(int32_t index)
{
    return index >= 0 && index < kStaticSoundCount && StaticSounds[index] >= 0 ? StaticSounds[index] : -1;
}

void playStatic(int32_t index, int32_t sprite, int32_t flags)
{
    const int32_t n = staticNumber(index);
    if (n < 0) return;
    if (sprite == -1) PlayLocalSoundIfEnabled(n, 0);
    else PlayFX2(int16_t(n | flags), sprite);
}

void playSound(const char *name, int32_t sprite, int32_t flags) { playStatic(StaticSoundIndex(name), sprite, flags); }

void playSoundAtXYZ(const char *name, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t flags)
{
    const int32_t n = staticNumber(StaticSoundIndex(name));
    if (n >= 0) PlayFXAtXYZ(int16_t(n), x, y, z, sector | flags);
}

void playStaticSound(int32_t staticSound, int32_t sprite) { playStatic(staticSound, sprite, 0); }

void stopAllSounds(void)
{
    StopAllSounds();
    StopLocalSound();
}

void addFlash(int32_t sector, int32_t x, int32_t y, int32_t z, int32_t strength)
{
    AddFlash(sector, x, y, z, strength);
}

// The local player's view keys from the pressed set; mouse aiming is the setting.
int32_t buttonDown(int32_t key)
{
    static const int32_t kFunctions[] = {gamefunc_Look_Up,     gamefunc_Look_Down,  gamefunc_Look_Straight,
                                         gamefunc_Aim_Up,      gamefunc_Aim_Down,   gamefunc_Next_Weapon,
                                         gamefunc_Previous_Weapon};
    static_assert(kKeyPrevWeapon == 6 && kKeyMouseAim == 7, "the keys in the order of kFunctions");
    if (key == kKeyMouseAim) return in_mousemode ? 1 : 0;
    if (key < 0 || key >= int32_t(sizeof kFunctions / sizeof kFunctions[0])) return 0;
    return int32_t((controlButtonState >> kFunctions[key]) & 1);
}

// The listener stands where the last frame's camera stood, looking its way.
void cameraListener(int32_t *x, int32_t *y, int32_t *angle)
{
    *x     = nCameraX;
    *y     = nCameraY;
    *angle = nCameraAngle;
}

}  // namespace

void ConnectGameServices(void)
{
    playerServices.playSound        = playSound;
    playerServices.playSoundAtXYZ   = playSoundAtXYZ;
    playerServices.playStaticSound  = playStaticSound;
    playerServices.stopSpriteSound  = StopSpriteSound;
    playerServices.stopAllSounds    = stopAllSounds;
    playerServices.addPaletteTint   = AddPaletteTint;
    playerServices.resetGamePalette = ResetGamePalette;
    playerServices.addFlash         = addFlash;
    playerServices.updateAmbience   = UpdateSectorAmbience;
    playerServices.buttonDown       = buttonDown;
    playerServices.cameraAngle      = CameraAngle;
    playerServices.resetView        = ResetLocalView;
    playerServices.revealMap        = RevealWholeMap;
    playerServices.beginTalkingHead = BeginTalkingHead;
    soundListener.listener          = cameraListener;
    seqServices.drawHudTile         = DrawHudTile;
    seqServices.cameraXY            = CameraPosition;
    ConnectScreenServices();
}

void ConnectScreenServices(void)
{
    screenServices.decayPaletteTint       = DecayPaletteTint;
    screenServices.updateTalkingHead      = UpdateTalkingHead;
    screenServices.statusTick             = status_Tick;
    screenServices.tickChaseDistance      = TickChaseDistance;
    screenServices.tickLastLevelCountdown = TickLastLevelCountdown;
    screenServices.resetMapState          = ResetMapState;
    screenServices.waitTics               = MaybeWaitTics;
}
