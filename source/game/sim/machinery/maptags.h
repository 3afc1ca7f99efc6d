// maptags.h: turning a map's tags into game objects at level set-up: tagged sectors, the
// map sprites with a tag, and the pass that links what needs the whole level.
#pragma once
#include <cstdint>

#include "player.h"

void SetUpTaggedSector(int32_t sector, int32_t tag, int32_t tag2);
void ScanMapSprites(void);
void SpawnFromMapSprite(int32_t sprite, int32_t tag, int32_t tag2);
void LinkLevelObjects(void);

// The network respawn points, in map order: aRespawnSprites and nRespawnCount (player.h).

// The level whose map is being set up (LinkLevelObjects treats level 20 apart).
extern int16_t nLevelBeingLoaded;
