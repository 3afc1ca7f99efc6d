// maptags.h: turning a map's tags into game objects at level set-up: tagged sectors, the
// map sprites with a tag, and the pass that links what needs the whole level.
#pragma once
#include <cstdint>

#include "player.h"

void SetUpTaggedSector(int32_t sector, int32_t tag, int32_t tag2);
void ScanMapSprites(void);
void SpawnFromMapSprite(int32_t sprite, int32_t tag, int32_t tag2);
void LinkLevelObjects(void);

// The builders of rows whose modules come later (items, trails, objects, drips,
// bobs, bubbles). A missing builder leaves the sprite where the map put it.
struct MapSpriteBuilders {
    void (*addTrailPoint)(int32_t sprite, int32_t tag, int32_t tag2);
    void (*item)(int32_t sprite, int32_t tag, int32_t tag2);
    void (*object)(int32_t sprite, int32_t tag, int32_t tag2);        // kinds 75, 76, 90
    void (*drip)(int32_t sprite, int32_t tag, int32_t tag2);
    void (*bubbleMachine)(int32_t sprite, int32_t tag, int32_t tag2);
    void (*bob)(int32_t sector, int32_t key, int32_t ceiling);
    void (*linkMovingSectors)(void);   // first step of LinkLevelObjects
    void (*linkObjects)(void);         // its last step: the pairs of breakable objects
};
extern MapSpriteBuilders mapSpriteBuilders;

// The network respawn points, in map order: aRespawnSprites and nRespawnCount (player.h).

// The level whose map is being set up (LinkLevelObjects treats level 20 apart).
extern int16_t nLevelBeingLoaded;
