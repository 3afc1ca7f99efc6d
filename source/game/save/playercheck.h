// playercheck.h: the one check of player state read from a file. Save slots, the demo's
// level-start record and the full save all carry the local player's record byte for byte;
// before any of it is applied it passes through here, so a damaged or crafted file can only
// give values the game can run with.
#pragma once
#include <cstdint>

#include "player.h"

// A slot record as the slot file, the demo's level-start record and the full save lay it out
// (little-endian, packed).
#pragma pack(push, 1)
struct SaveSlotRecord {
    uint8_t      level;        // the level to play next
    int16_t      weaponBits;   // owned weapons, bit n = weapon n
    int16_t      weapon;       // the current weapon
    int16_t      m60Clip;      // the machine-gun belt
    int16_t      item;         // the current inventory item, -1 none
    PlayerRecord player;
    int16_t      lives;
};
#pragma pack(pop)
static_assert(sizeof(SaveSlotRecord) == 103);

constexpr int32_t kSlotFirstLevel = 1, kSlotLastLevel = 20;
// A game goes on only while the player has lives left, and never holds more than 5; a slot is
// saved only from a game that goes on.
constexpr int32_t kSlotFewestLives = 1, kSlotMostLives = 5;
constexpr int32_t kLowestWeapon = -2, kHighestWeapon = 10, kHighestAction = 20, kHighestM60Clip = 99;

// Makes a player record read from a file safe for player `player`: the sprite, the kind and
// the main run record are the live player's (they name this run's objects, not the file's);
// weapons -2..10, action 0..20, item counts 0..5, ammunition 0 or more.
void ValidatePlayerRecord(PlayerRecord *loaded, int32_t player);
// The whole slot record: the player record as above, the slot's weapon -2..10, the belt
// 0..99, the item -1..5, lives 0 or more. Returns 1 when its level is one a slot can hold
// (1..20), else 0 (the slot counts as missing).
int32_t ValidateSlotRecord(SaveSlotRecord *record, int32_t player);
// The pistol clip a loaded record gives: its pistol ammunition, at most 6, never negative.
int16_t PistolClipOf(const PlayerRecord &record);
