// items.h: what the player carries and picks up: the six inventory items and their effects,
// the torch, the pickups lying in a level, the ring of dropped weapons and the return of
// taken pickups on the levels above 20.
#pragma once
#include <cstdint>

constexpr int32_t kItemKinds = 6, kMaxItemCount = 5, kMaxDropSprites = 50, kRegenTics = 1350;
extern const char *const ItemTexts[29];
extern const int16_t     aItemMagicCost[kItemKinds];
extern int16_t           aDropSprites[kMaxDropSprites], nDropSpriteNext;
extern int16_t           nRegenHead, nRegenCount;
#include "viewstate.h"   // nTorchState
extern int16_t           bDemoEndRequest;

// The nearest pickup within range; flags bit 1 skips health, bit 0 magic. -1 none.
void    feebtag(int32_t x, int32_t y, int32_t z, int32_t sector, int16_t *found, int32_t flags, int32_t range);
void    UsePlayerItem(int32_t player, int32_t kind);
void    RequestItemUse(int32_t player);
int32_t AddPlayerItem(int32_t player, int32_t kind);
void    GiveAllItems(int32_t player);
void    TorchSet(int32_t player, int32_t mode);   // 0 out, 1 lit, 2 toggle
void    LightPlayerTorch(int32_t player);
void    ShowExpiryWarning(const char *text);
void    SetUpItemSprite(int32_t sprite);
void    ClearItemAnim(int32_t sprite);
int16_t GrabDropSprite(void);
void    InitDropSprites(void);
// The player takes (or is refused) the pickup sprite.
void    PickUpItem(int32_t player, int32_t sprite);
void    StartItemRegeneration(int32_t sprite);
void    ResetItemRegeneration(void);
void    TickItemRegeneration(void);
// The line of the ITEMS texts a pickup of that statnum shows, -1 none.
int32_t ItemTextLine(int32_t statnum);
