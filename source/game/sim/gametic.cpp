// gametic.cpp: one game tic: lights, the run-list step with its dead-record sweep, the
// world's per-tic machinery, the view bob and the ambient sound.
#include "gametic.h"

#include "bobsdrips.h"
#include "channels.h"
#include "energy.h"
#include "energytiles.h"
#include "gameglobals.h"
#include "lighting.h"
#include "movesector.h"
#include "player.h"
#include "runlist.h"
#include "screenservices.h"
#include "sound.h"
#include "weapons.h"
#include "gameanim.h"
#include "items.h"

int16_t nViewBob, nPrevViewBob;
void (*gameTicObserver)(void);

void MoveWorld(void)
{
    UndoFlashes();
    UpdateLights();
    if (nHeadSceneState == 0) {
        runlist_ProcessTick();
        runlist_SweepDead();
    } else if (nHeadSceneState == 1 || nHeadSceneState == 2) {
        if (screenServices.updateTalkingHead) screenServices.updateTalkingHead();
    }
    if (screenServices.statusTick) screenServices.statusTick();
    TickBubbleMachines();
    UpdateDripsAndBobs();
    TickMovingSectors();
    TickItemRegeneration();
    if (nCurrentLevel == 20) {
        TickFinale();
        // The last half minute of the countdown: the ambience climbs (the finale lowers it).
        if (nLastLevelCountdown <= 1799 && nFinalePitch <= 2399 && !FinaleRunning()) {
            nFinalePitch = int16_t(nFinalePitch + 64);
            UpdateLocalPitch();
        }
    }
    if (screenServices.tickChaseDistance) screenServices.tickChaseDistance();
}

void RunGameTic(void)
{
    if (screenServices.decayPaletteTint) screenServices.decayPaletteTint();
    if (nCurrentLevel == 20) {
        // The last level runs against its countdown; when it has run out the world stands still.
        if (screenServices.tickLastLevelCountdown && !screenServices.tickLastLevelCountdown()) return;
        LowerEnergyTilePhase();
    }
    MoveWorld();
    nPrevViewBob = nViewBob;
    const int32_t local = nLocalPlayerNum >= 0 && nLocalPlayerNum < kMaxPlayers ? nLocalPlayerNum : 0;
    nViewBob = int16_t(nPlayerSpeed[local] ? (nViewBob + 56) & 2047 : 0);
    if (WeaponHoldsViewBob()) nViewBob = nPrevViewBob = 512;
    PlayRandomAmbientSound();
    nGameTicCount++;
    nPendingMoves--;
    if (gameTicObserver) gameTicObserver();
}
