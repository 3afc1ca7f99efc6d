// gameanim.h: short-lived pictures (explosions, splashes, blood, the loop of a pickup, fire on a
// burning sprite), the bubbles rising from the player and from bubble machines, and splashes.
#pragma once
#include <cstdint>

// Table sizes for the arrays below: anim numbers run 0..399, bubble numbers 0..199, and there is
// room for 125 bubble machines.
constexpr int32_t kMaxAnims = 400, kMaxBubbles = 200, kMaxBubbleMachines = 125;
// Each value is a single distinct bit, so any of them can be ORed together in one int32_t flags
// word.
enum : int32_t { kAnimBright = 0x04, kAnimLoop = 0x10, kAnimTranslucent = 0x80 };
enum : int32_t { kRunKindAnim = 16, kRunKindBubble = 20 };

// The four fields of one anim are all int16_t.
struct AnimRecord { int16_t sequence, frame, spare, sprite; };
struct BubbleRecord { int16_t frame, sequence, sprite, mainRecord; };
struct BubbleMachine { int16_t countdown, sprite, period; };

// AnimList, aAnimFlags and aAnimMainRecord are all kMaxAnims long, so one anim index reaches its
// entry in each of them.
extern AnimRecord    AnimList[kMaxAnims];
extern uint8_t       aAnimFlags[kMaxAnims];
extern int16_t       aAnimMainRecord[kMaxAnims];
extern BubbleRecord  BubbleList[kMaxBubbles];
extern BubbleMachine BubbleMachines[kMaxBubbleMachines];
extern int16_t       nBubbleMachineCount;
extern int16_t       nMagicAnimSeq, nItemsLoopSeq, nItemsChainSeq;

void    InitAnims(void);
int32_t BuildAnim(int32_t sprite, int32_t group, int32_t sequence, int32_t x, int32_t y, int32_t z, int32_t sector,
                  int32_t size, int32_t flags);
// HandleAnim and HandleBubble take the same three arguments, so one caller can dispatch to either
// in the same way.
void    HandleAnim(int32_t message, int32_t extra, int32_t record);
void    DestroyAnim(int32_t anim);
int16_t GetAnimSprite(int32_t anim);   // -1 for an anim that is not in use
int32_t BuildFishAnim(int32_t x, int32_t y, int32_t z, int32_t sector);
void    SetSpriteOnFire(int32_t sprite);
int32_t ExplodeAnimAtSprite(int32_t sprite);
bool    IsAnimInUse(int32_t anim);

void    InitBubbles(void);
int32_t BuildBubble(int32_t x, int32_t y, int32_t z, int32_t sector);
void    HandleBubble(int32_t message, int32_t extra, int32_t record);
void    DestroyBubble(int32_t bubble);
int16_t GetBubbleSprite(int32_t bubble);
void    AddBubbleMachine(int32_t sprite);
void    TickBubbleMachines(void);
void    DoPlayerBubbles(int32_t player);
// The point is returned through four out-pointers, with the sector written as int16_t.
void    PlayerFrontPoint(int32_t player, int32_t *x, int32_t *y, int32_t *z, int16_t *sector);
int32_t BuildSplash(int32_t sprite, int32_t sector);
