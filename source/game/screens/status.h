// status.h: the status bar over the view (health and magic bars, air gauge, compass, the
// rolling three-digit counter, the current item, a list of short animations) and the timed
// message line at the top-left corner, with the last level's countdown clock.
#pragma once
#include <cstdint>

#include "gameglobals.h"   // nLastLevelCountdown

constexpr int32_t kStatusAnimSlots   = 50;
constexpr int32_t kStatusMessageSize = 96;
constexpr int32_t kStatusItemKinds   = 6;

struct StatusAnim {
    int16_t anim, frame;   // status sequence number and its frame
    int8_t  next, prev;    // list neighbours, -1 none
};
static_assert(sizeof(StatusAnim) == 6);
enum : int32_t { kStatusAnimLoop = 0x10 };

extern int16_t    nStatusSeq;
extern StatusAnim aStatusAnims[kStatusAnimSlots];
extern uint8_t    aStatusAnimFlags[kStatusAnimSlots];
extern uint8_t    aStatusFreeSlots[kStatusAnimSlots];
extern int16_t    nStatusFreeCount, nStatusAnimHead, nStatusAnimTail;

extern int16_t       nItemAnim, nItemAnimFrame, nItemAnimFrames, nItemAnimVariant;
extern const int16_t aItemAnims[kStatusItemKinds];

extern int16_t nBarHeight;
extern int32_t nHealthStep, nMagicStep;
extern int16_t nHealthBarOffset, nMagicBarOffset;
extern int16_t nHealthAnimFrame, nMagicAnimFrame;
extern int32_t nAirFrames, nAirStep;
extern int16_t nAirFrame;

extern int32_t nCounterValue, nCounterTarget;
extern int16_t aCounterDigitFrames[3];   // ones, tens, hundreds; digit d rests on frame 3d
extern int16_t nCounterDelay;

extern char    szStatusMessage[kStatusMessageSize];
extern int16_t nStatusMessageTime;   // engine ticks left

void    status_Init(void);
void    status_Refresh(void);
// printf-style; shown for that many engine ticks (120 a second).
void    status_ShowMessage(int32_t ticks, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The same with plain text (nothing in it is a format).
void    status_ShowMessage(const char *text, int32_t ticks);
void    status_ClearMessage(void);
int32_t status_AddAnim(int16_t anim, int32_t flags);   // slot, -1 when the list is full
void    status_RemoveAnim(int16_t slot);
void    status_TickAnims(void);
void    status_SetItem(int16_t player, int16_t item);
void    status_PrevItem(int16_t player);
void    status_NextItem(int16_t player);
void    status_UpdateHealthBar(int32_t flags);
void    status_UpdateAirBar(void);
void    status_UpdateMagicBar(void);
void    status_RestartItemAnim(void);
void    status_SetCounterNow(int32_t value);
void    status_SetCounterTarget(int32_t value);
void    status_Tick(void);

// Drawing, once per frame.
void status_DrawOverlay(void);
void status_DrawSeqFrame(int16_t seq, int16_t frame, int32_t yOffset);
void status_DrawAnims(void);

// The last level: its countdown (tics left, nLastLevelCountdown of gameglobals.h), the flash and
// effect countdowns and the clock's two display words, set at the level's start by the game flow
// and run by the tic.
extern int16_t nLastLevelEffectCountdown, nLastLevelFlashCountdown;
extern int16_t nClockSeconds, nClockShown;
// The countdown at the last level's start: 45 minutes.
void StartLastLevelCountdown(void);
// One tic of the last level's countdown; 0 when it ran out (every life gone, the finale
// started, level 100 asked for) and the world must not move this tic.
int32_t TickLastLevelCountdown(void);
void    DrawLastLevelClock(void);
void    FlashCountdownSprites(int32_t flag);

// Connects the player's and the world's status calls to this module.
void status_ConnectHooks(void);
