// levelresets.cpp: the per-level resets of the game modules, in the order they run. A new
// module that keeps per-level state adds its line here.
#include "levelresets.h"

#include "gameanim.h"
#include "chunks.h"
#include "creature.h"
#include "items.h"
#include "lighting.h"
#include "player.h"
#include "traps.h"

const LevelReset kLevelResets[] = {
    {"lighting", InitLights},
    {"traps", InitTraps},
    {"player", RegisterPlayerRunHandlers},
    {"anims", InitAnims},
    {"bubbles", InitBubbles},
    {"chunks", InitChunks},
    {"creatures", InitCreatureSetUp},
    {"items", ResetItemRegeneration},
    {"players", ClearAllPlayerSprites},
};
const int32_t kLevelResetCount = int32_t(sizeof kLevelResets / sizeof kLevelResets[0]);

void RunLevelResets(void)
{
    for (int32_t i = 0; i < kLevelResetCount; i++) kLevelResets[i].reset();
}
