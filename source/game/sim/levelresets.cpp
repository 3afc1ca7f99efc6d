// levelresets.cpp: the per-level resets of the game modules, in the order they run. A new
// module that keeps per-level state adds its line here.
#include "levelresets.h"

#include "bullet.h"
#include "gameanim.h"
#include "chunks.h"
#include "creature.h"
#include "items.h"
#include "lighting.h"
#include "objects.h"
#include "player.h"
#include "screenservices.h"
#include "traps.h"

// The overhead map forgets what it has seen: the screens' own state.
static void resetMap(void)
{
    if (screenServices.resetMapState) screenServices.resetMapState();
}

const LevelReset kLevelResets[] = {
    {"lighting", InitLights},
    {"traps", InitTraps},
    {"world objects", ResetWorldObjects},
    {"player", RegisterPlayerRunHandlers},
    {"anims", InitAnims},
    {"bubbles", InitBubbles},
    {"chunks", InitChunks},
    {"projectiles", ResetProjectiles},
    {"creatures", InitCreatureSetUp},
    {"items", ResetItemRegeneration},
    {"players", ClearAllPlayerSprites},
    {"map", resetMap},
};
const int32_t kLevelResetCount = int32_t(sizeof kLevelResets / sizeof kLevelResets[0]);

void RunLevelResets(void)
{
    for (int32_t i = 0; i < kLevelResetCount; i++) kLevelResets[i].reset();
}
