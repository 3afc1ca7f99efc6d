// gamesprites.h: the game's own sprite operations over the engine's lists. The game numbers
// its sprites 0..4095 (scans, the sound field, saves), so it never takes one above that.
#pragma once
#include <cstdint>

constexpr int32_t kMaxGameSprites = 4096;

// A new sprite as spriteInsert makes it, or -1 when no sprite below 4096 is free.
int16_t InsertGameSprite(int32_t sector, int32_t statnum);
// Deletes a game sprite (clearing the view's aim at it); any other number ends the game.
void    mydeletesprite(int32_t sprite);
void    ChangeSpriteSectorChecked(int32_t sprite, int32_t sector);
// Checks the sector list of player 0's sprite; a list whose sprite follows itself ends
// the game.
void    DoSpriteListTest(void);
// The height of a sprite in z units: its tile's height times its yscale times 4.
int32_t GetSpriteHeight(int32_t sprite);
