// maptags.h: turning a map's tags into game objects at level set-up: tagged sectors, the
// map sprites with a tag, and the pass that links what needs the whole level.
#pragma once
#include <cstdint>

void SetUpTaggedSector(int32_t sector, int32_t tag, int32_t tag2);
void ScanMapSprites(void);
void SpawnFromMapSprite(int32_t sprite, int32_t tag, int32_t tag2);
void LinkLevelObjects(void);
