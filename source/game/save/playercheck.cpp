// playercheck.cpp: clamping player state read from files.
#include "playercheck.h"

#include "items.h"

// Clamps v into lo..hi and then narrows it to int16_t. For example, clampTo(300, 0, 99) gives 99.
// The bounds passed here all fit in 16 bits, so the narrowing never wraps; item counts are
// narrowed again to int8_t only after clamping to 0..kMaxItemCount.
static int16_t clampTo(int32_t v, int32_t lo, int32_t hi) { return int16_t(v < lo ? lo : v > hi ? hi : v); }

void ValidatePlayerRecord(PlayerRecord *loaded, int32_t player)
{
    // Only for a real player number are the sprite, kind and run record taken from the live
    // record; for any other number they stay as the file gave them, and only the clamps below
    // apply.
    if (IsPlayer(player)) {
        const PlayerRecord &live = PlayerList[player];
        loaded->sprite        = live.sprite;
        loaded->playerKind    = live.playerKind;
        loaded->mainRunRecord = live.mainRunRecord;
    }
    loaded->action            = clampTo(loaded->action, 0, kHighestAction);
    loaded->weapon            = clampTo(loaded->weapon, kLowestWeapon, kHighestWeapon);
    loaded->pendingWeapon     = clampTo(loaded->pendingWeapon, kLowestWeapon, kHighestWeapon);
    loaded->weaponBeforeMummy = clampTo(loaded->weaponBeforeMummy, kLowestWeapon, kHighestWeapon);
    // By index: the record is packed, so its fields cannot be bound to references.
    for (int32_t i = 0; i < kItemKinds; i++) loaded->itemCount[i] = int8_t(clampTo(loaded->itemCount[i], 0, kMaxItemCount));
    // Ammunition has only a floor: a negative count becomes 0, and any positive count passes
    // unchanged.
    for (int32_t i = 0; i < 7; i++)
        if (loaded->ammo[i] < 0) loaded->ammo[i] = 0;
}

// Every field is clamped whatever the level is, so even a record that counts as missing is left in
// ranges the game can use.
int32_t ValidateSlotRecord(SaveSlotRecord *record, int32_t player)
{
    ValidatePlayerRecord(&record->player, player);
    record->weapon  = clampTo(record->weapon, kLowestWeapon, kHighestWeapon);
    record->m60Clip = clampTo(record->m60Clip, 0, kHighestM60Clip);
    record->item    = clampTo(record->item, -1, kItemKinds - 1);
    if (record->lives < 0) record->lives = 0;
    // For example, level 0 or 21 gives 0, and level 7 gives 1.
    return record->level >= kSlotFirstLevel && record->level <= kSlotLastLevel;
}

int16_t PistolClipOf(const PlayerRecord &record)
{
    // The pistol is ammo slot 1. A count of 40 gives 6, and -3 gives 0.
    return clampTo(record.ammo[1], 0, 6);
}
